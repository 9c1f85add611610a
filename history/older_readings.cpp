// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "older_readings.h"

#include "reading_history.h"

#include <algorithm>
#include <cmath>

OlderReadings::OlderReadings(qint64 beforeUtcMs)
    : m_beforeUtcMs(beforeUtcMs)
{
}

bool OlderReadings::add(const RecordRow &row)
{
    const auto drop = [this] {
        ++m_droppedRows;
        return false;
    };
    if (row.utcMs <= 0 || row.utcMs >= m_beforeUtcMs)
        return drop();
    if (row.value && !row.event) {
        if (!ReadingHistory::isChannel(row.channel) || !std::isfinite(*row.value))
            return drop();
        m_points[std::size_t(row.channel - 1)].push_back({row.utcMs, *row.value});
        return true;
    }
    if (!row.event)
        return drop();
    switch (row.event->lineBreak()) {
    case LineBreak::None:
        return true; // an event that leaves the lines alone
    case LineBreak::Channel:
        if (!ReadingHistory::isChannel(row.event->channel))
            return drop();
        m_points[std::size_t(row.event->channel - 1)].push_back(HistoryPoint::lineBreak(row.utcMs));
        return true;
    case LineBreak::AllChannels:
        for (std::vector<HistoryPoint> &points : m_points)
            points.push_back(HistoryPoint::lineBreak(row.utcMs));
        return true;
    }
    return true;
}

void OlderReadings::finish()
{
    const auto byTime = [](const HistoryPoint &a, const HistoryPoint &b) { return a.utcMs < b.utcMs; };
    for (std::vector<HistoryPoint> &points : m_points) {
        if (!std::is_sorted(points.begin(), points.end(), byTime))
            std::stable_sort(points.begin(), points.end(), byTime);
    }
}
