// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "reading_history.h"

#include "older_readings.h"

#include <algorithm>
#include <cmath>
#include <limits>

ReadingHistory::ReadingHistory(qint64 liveSinceUtcMs, QObject *parent)
    : QObject(parent)
    , m_liveSinceUtcMs(liveSinceUtcMs)
{
}

void ReadingHistory::append(int channel, qint64 utcMs, float value)
{
    // Alarm periods see time pass only through valid readings. A rejected reading changes nothing
    // and emits nothing.
    if (!isChannel(channel) || !std::isfinite(value))
        return;
    m_channels[index(channel)].append(utcMs, value);
    m_alarmPeriods.passTime(utcMs);
    touch();
}

void ReadingHistory::breakLine(int channel, qint64 utcMs)
{
    if (!isChannel(channel))
        return;
    m_channels[index(channel)].appendBreak(utcMs);
    touch();
}

void ReadingHistory::breakAll(qint64 utcMs)
{
    for (ChannelHistory &history : m_channels)
        history.appendBreak(utcMs);
    touch();
}

void ReadingHistory::applyEvent(qint64 utcMs, const MonitorEvent &event)
{
    // breakLine() and breakAll() already call touch(), so this only touches for an event that
    // breaks no line. That gives one revision per event.
    if (m_alarmPeriods.take(utcMs, event) && event.lineBreak() == LineBreak::None)
        touch();
    switch (event.lineBreak()) {
    case LineBreak::None:
        break;
    case LineBreak::Channel:
        breakLine(event.channel, utcMs);
        break;
    case LineBreak::AllChannels:
        breakAll(utcMs);
        break;
    }
}

void ReadingHistory::mergeOlder(const OlderReadings &older)
{
    // Alarms are merged first so that a file with alarms but no taken rows still counts as a
    // change.
    const bool alarmsAdded = m_alarmPeriods.merge(older.alarmPeriods());
    const std::optional<std::pair<qint64, qint64>> span = older.spanUtcMs();
    if (!span) {
        if (alarmsAdded)
            touch();
        return;
    }
    bool merged = false;
    std::vector<HistoryPoint> taken;
    std::vector<HistoryPoint> present;
    for (int n = 1; n <= kChannelCount; ++n) {
        taken.clear();
        for (const HistoryPoint &point : older.points(n)) {
            // A point is taken only if it is before the live start and outside every stretch read
            // before, so reading the same file twice adds nothing.
            if (point.utcMs < m_liveSinceUtcMs && !wasRead(point.utcMs))
                taken.push_back(point);
        }
        if (taken.empty())
            continue;
        ChannelHistory &current = m_channels[index(n)];
        present.clear();
        // The channel's points are copied out and a fresh history is rebuilt in time order from
        // both lists.
        current.forEach([&present](const HistoryPoint &point) { present.push_back(point); });

        ChannelHistory joined;
        auto next = taken.cbegin();
        // The new points before `beforeMs`, with a break on either side.
        const auto takeRun = [&](qint64 beforeMs) {
            if (!joined.isEmpty())
                joined.appendBreak(next->utcMs);
            while (next != taken.cend() && next->utcMs < beforeMs)
                joined.append(*next++);
            // next - 1 is valid because takeRun is called only when `next` is below beforeMs, so
            // the loop advances at least once.
            joined.appendBreak((next - 1)->utcMs);
        };
        for (const HistoryPoint &point : present) {
            if (next != taken.cend() && next->utcMs < point.utcMs)
                takeRun(point.utcMs);
            joined.append(point);
        }
        if (next != taken.cend())
            takeRun(std::numeric_limits<qint64>::max());
        // Every point went back through ChannelHistory::append, so the joined history is thinned
        // by its own age rules.
        current = std::move(joined);
        merged = true;
    }

    // Remember what was read, joining stretches that touch or overlap.
    m_readSpans.push_back(*span);
    std::sort(m_readSpans.begin(), m_readSpans.end());
    std::vector<std::pair<qint64, qint64>> joinedSpans;
    for (const auto &read : m_readSpans) {
        // The +1 joins stretches that only touch. For example, {100, 200} and {201, 300} become
        // {100, 300}.
        if (!joinedSpans.empty() && read.first <= joinedSpans.back().second + 1)
            joinedSpans.back().second = std::max(joinedSpans.back().second, read.second);
        else
            joinedSpans.push_back(read);
    }
    m_readSpans = std::move(joinedSpans);
    if (merged || alarmsAdded)
        touch();
}

bool ReadingHistory::wasRead(qint64 utcMs) const
{
    // Spans are sorted and apart, so only the span before the first one starting after utcMs can
    // hold it. With spans {100, 200} and {300, 400}, 250 finds {100, 200}, which ends before 250,
    // so the result is false.
    const auto after = std::upper_bound(m_readSpans.begin(), m_readSpans.end(), utcMs,
                                        [](qint64 ms, const std::pair<qint64, qint64> &read) { return ms < read.first; });
    return after != m_readSpans.begin() && utcMs <= (after - 1)->second;
}

std::optional<qint64> ReadingHistory::earliestUtcMs() const
{
    std::optional<qint64> earliest;
    // Channels with no points are skipped; the result is empty only when every channel is empty.
    for (const ChannelHistory &history : m_channels) {
        if (const std::optional<qint64> ms = history.earliestUtcMs())
            earliest = earliest ? std::min(*earliest, *ms) : *ms;
    }
    return earliest;
}

std::optional<qint64> ReadingHistory::newestUtcMs() const
{
    std::optional<qint64> newest;
    for (const ChannelHistory &history : m_channels) {
        if (const std::optional<qint64> ms = history.newestUtcMs())
            newest = newest ? std::max(*newest, *ms) : *ms;
    }
    return newest;
}
