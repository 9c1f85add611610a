// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "alarm_periods.h"

#include <algorithm>

// Forgets the part's first moment. The next passTime sets it again, and take reads it for a clear
// or a "no data" whose rise lies before the part.
void AlarmPeriods::startPart()
{
    m_partStartUtcMs.reset();
}

void AlarmPeriods::extendActive(qint64 utcMs)
{
    // Only active periods stretch, and never backwards, so a moment that arrives out of order
    // cannot shorten one.
    for (std::optional<Period> &active : m_active) {
        if (active)
            active->toUtcMs = std::max(active->toUtcMs, utcMs);
    }
}

bool AlarmPeriods::take(qint64 utcMs, const MonitorEvent &event)
{
    using Kind = MonitorEvent::Kind;
    switch (event.kind) {
    case Kind::Started: {
        // The run before ended unseen: its alarms end with the last moment seen of it.
        const bool changed = endAll(std::nullopt);
        // Passed only after endAll, so the new start's moment does not stretch the alarms of the
        // run before.
        passTime(utcMs);
        return changed;
    }
    case Kind::Stopped:
        passTime(utcMs);
        return endAll(utcMs);
    case Kind::AlarmHigh:
    case Kind::AlarmLow:
        passTime(utcMs);
        return isChannel(event.channel) && open(event.channel, utcMs, utcMs);
    case Kind::AlarmNoData:
        passTime(utcMs);
        // An alarm whose "no data" comes first was already active when the part began, so its
        // period starts at the part's first moment, which passTime has just set.
        return isChannel(event.channel) && open(event.channel, *m_partStartUtcMs, utcMs);
    case Kind::AlarmCleared:
        passTime(utcMs);
        if (!isChannel(event.channel))
            return false;
        // A clear with no known rise opens the alarm from the part's start and ends it at once. A
        // part starting at 1000 with a clear at 5000 gives 1000 to 5000.
        if (!m_active[index(event.channel)])
            open(event.channel, *m_partStartUtcMs, utcMs);
        return end(event.channel, utcMs);
    case Kind::AlarmAcknowledged: // active or not, as it was
    case Kind::Found:
    case Kind::NoResponse:
    case Kind::PortError:
    case Kind::PortLost:
    case Kind::Reset:
    case Kind::Stale: // the alarm itself says "no data" when it loses its data
    case Kind::Fresh:
    case Kind::SettingsSaved:
    case Kind::RecordResumed:
        break;
    }
    passTime(utcMs);
    return false;
}

bool AlarmPeriods::open(int channel, qint64 fromUtcMs, qint64 atUtcMs)
{
    std::optional<Period> &active = m_active[index(channel)];
    if (active)
        return false; // still the same alarm
    // The min keeps a period from starting after the moment it was seen.
    active = Period{std::min(fromUtcMs, atUtcMs), atUtcMs};
    ++m_activeCount;
    return true;
}

bool AlarmPeriods::end(int channel, qint64 toUtcMs)
{
    std::optional<Period> &active = m_active[index(channel)];
    if (!active)
        return false;
    // An end earlier than the moments already passed leaves those moments as the end.
    active->toUtcMs = std::max(active->toUtcMs, toUtcMs);
    m_ended[index(channel)].push_back(*active);
    active.reset();
    --m_activeCount;
    return true;
}

bool AlarmPeriods::endAll(std::optional<qint64> toUtcMs)
{
    bool changed = false;
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        // With no moment given, each alarm ends at its own toUtcMs, the last moment passTime
        // stretched it to.
        if (const std::optional<Period> &active = m_active[index(channel)])
            changed |= end(channel, toUtcMs.value_or(active->toUtcMs));
    }
    return changed;
}

bool AlarmPeriods::merge(const AlarmPeriods &other)
{
    bool added = false;
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        std::vector<Period> &ended = m_ended[index(channel)];
        const std::vector<Period> theirs = other.periods(channel);
        if (theirs.empty())
            continue;
        added = true;
        ended.insert(ended.end(), theirs.begin(), theirs.end());
        // Sorted by start, then periods that overlap or touch fold into one. 0–10 and 10–20 become
        // 0–20, and a period read twice leaves one copy.
        std::sort(ended.begin(), ended.end(),
                  [](const Period &a, const Period &b) { return a.fromUtcMs < b.fromUtcMs; });
        std::vector<Period> joined;
        for (const Period &period : ended) {
            if (!joined.empty() && period.fromUtcMs <= joined.back().toUtcMs)
                joined.back().toUtcMs = std::max(joined.back().toUtcMs, period.toUtcMs);
            else
                joined.push_back(period);
        }
        ended = std::move(joined);
    }
    return added;
}

std::vector<AlarmPeriods::Period> AlarmPeriods::periods(int channel) const
{
    if (!isChannel(channel))
        return {};
    // A copy of the ended periods, so the active one can be appended last without touching the
    // stored list.
    std::vector<Period> all = m_ended[index(channel)];
    if (const std::optional<Period> &active = m_active[index(channel)])
        all.push_back(*active);
    return all;
}
