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

void ReadingHistory::applyEvent(qint64 utcMs, const MonitorEvent &event)
{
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
