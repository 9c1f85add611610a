// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "reading_history.h"

#include "older_readings.h"

#include <algorithm>
#include <cmath>

ReadingHistory::ReadingHistory(qint64 liveSinceUtcMs, QObject *parent)
    : QObject(parent)
    , m_liveSinceUtcMs(liveSinceUtcMs)
{
}

void ReadingHistory::append(int channel, qint64 utcMs, float value)
{
    if (!isChannel(channel) || !std::isfinite(value))
        return;
    m_channels[index(channel)].append(utcMs, value);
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

void ReadingHistory::applyEvent(qint64 utcMs, int channel, QStringView event)
{
    switch (breakScope(event)) {
    case BreakScope::None:
        break;
    case BreakScope::Channel:
        breakLine(channel, utcMs);
        break;
    case BreakScope::AllChannels:
        breakAll(utcMs);
        break;
    }
}

ReadingHistory::BreakScope ReadingHistory::breakScope(QStringView event)
{
    // A stale value has no line to its next reading; "fresh" ends the stale period, and the
    // reading after it starts a new line even where the "stale" row went missing.
    if (event == u"stale" || event == u"fresh")
        return BreakScope::Channel;
    // The instrument was not heard from, the port was gone, the program was not running, or the
    // record lost rows: no channel's line may bridge that.
    if (event == u"port lost" || event == u"stopped" || event == u"no response" || event == u"started"
        || event.startsWith(u"port error ") || event.startsWith(u"record resumed "))
        return BreakScope::AllChannels;
    return BreakScope::None;
}

void ReadingHistory::mergeOlder(const OlderReadings &older)
{
    bool merged = false;
    for (int n = 1; n <= kChannelCount; ++n) {
        ChannelHistory &current = m_channels[index(n)];
        const qint64 cutoff = std::min(m_liveSinceUtcMs, current.earliestUtcMs().value_or(m_liveSinceUtcMs));
        const std::vector<HistoryPoint> &points = older.points(n);
        const auto end = std::lower_bound(points.begin(), points.end(), cutoff,
                                          [](const HistoryPoint &point, qint64 utcMs) { return point.utcMs < utcMs; });
        if (end == points.begin())
            continue;
        ChannelHistory joined;
        for (auto point = points.begin(); point != end; ++point)
            joined.append(*point);
        // Between the record's last row and this run the program was not taking readings.
        joined.appendBreak((end - 1)->utcMs);
        current.forEach([&joined](const HistoryPoint &point) { joined.append(point); });
        current = std::move(joined);
        merged = true;
    }
    if (merged)
        touch();
}

std::optional<qint64> ReadingHistory::earliestUtcMs() const
{
    std::optional<qint64> earliest;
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
