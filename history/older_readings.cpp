// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "older_readings.h"

#include "channel_history.h"
#include "reading_history.h"
#include "thinned_series.h"

#include <algorithm>
#include <cmath>

OlderReadings::OlderReadings(qint64 beforeUtcMs)
    : m_beforeUtcMs(beforeUtcMs)
{
}

bool OlderReadings::add(const RecordRow &row)
{
    // Counts the row in m_droppedRows and gives the false that add() returns.
    const auto drop = [this] {
        ++m_droppedRows;
        return false;
    };
    // Rows with no time, or rows from the live start on, are dropped before they can touch the
    // alarm periods.
    if (row.utcMs <= 0 || row.utcMs >= m_beforeUtcMs)
        return drop();
    // An event row goes to the alarm periods; any other row only moves their time forward. This is
    // how an alarm still active at the end comes to end with the last row.
    if (row.event)
        m_alarmPeriods.take(row.utcMs, *row.event);
    else
        m_alarmPeriods.passTime(row.utcMs);
    const auto taken = [this, &row] {
        // Widens the span to take in this row, and the first row sets both ends. For example, rows
        // at 500 and then 200 give {200, 500}.
        m_span = m_span ? std::pair{std::min(m_span->first, row.utcMs), std::max(m_span->second, row.utcMs)}
                        : std::pair{row.utcMs, row.utcMs};
        return true;
    };
    // A row with a value and no event is a reading. An event row that carries a value is handled
    // below as an event only.
    if (row.value && !row.event) {
        if (!ReadingHistory::isChannel(row.channel) || !std::isfinite(*row.value))
            return drop();
        m_points[std::size_t(row.channel - 1)].push_back({row.utcMs, *row.value});
        return taken();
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
        return taken();
    case LineBreak::AllChannels:
        for (std::vector<HistoryPoint> &points : m_points)
            points.push_back(HistoryPoint::lineBreak(row.utcMs));
        return taken();
    }
    // Reached only for a lineBreak value outside the three cases; the row is taken without a
    // point.
    return true;
}

void OlderReadings::thinNewest()
{
    const auto byTime = [](const HistoryPoint &a, const HistoryPoint &b) { return a.utcMs < b.utcMs; };
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        std::vector<HistoryPoint> &points = m_points[i];
        // Points before m_unthinned[i] came from earlier files and are already thinned, so only
        // this file's part is sorted and thinned.
        const auto newest = points.begin() + std::ptrdiff_t(m_unthinned[i]);
        // A stable sort keeps points that share a millisecond in arrival order, such as a reading
        // and a break.
        if (!std::is_sorted(newest, points.end(), byTime))
            std::stable_sort(newest, points.end(), byTime);
        // The same steps as the history's tiers, by age from the start of the live readings: the
        // history measures age from its newest point, which is never earlier than that.
        ThinnedSeries hours(ChannelHistory::kHourStep.count());
        ThinnedSeries minutes(ChannelHistory::kMinuteStep.count());
        ThinnedSeries full(ChannelHistory::kFullResolutionStep.count());
        for (auto point = newest; point != points.end(); ++point) {
            // For example, a point two days before the live start is 172,800,000 ms old. That is
            // above the 25-hour span (90,000,000) and within 31 days, so it goes to the minute
            // tier.
            const qint64 ageMs = m_beforeUtcMs - point->utcMs;
            ThinnedSeries &tier = ageMs > ChannelHistory::kMinuteSpan.count()   ? hours
                : ageMs > ChannelHistory::kFullResolutionSpan.count() ? minutes
                                                                      : full;
            tier.append(*point);
        }
        points.erase(newest, points.end());
        // Older points have larger ages, so hours, then minutes, then full keeps this part in time
        // order.
        for (const ThinnedSeries *tier : {&hours, &minutes, &full})
            points.insert(points.end(), tier->points().begin(), tier->points().end());
        points.shrink_to_fit();
        // The next call starts after these points, so they are never thinned twice.
        m_unthinned[i] = points.size();
    }
}

std::optional<std::pair<qint64, qint64>> OlderReadings::spanUtcMs() const
{
    return m_span;
}

void OlderReadings::finish()
{
    const auto byTime = [](const HistoryPoint &a, const HistoryPoint &b) { return a.utcMs < b.utcMs; };
    // Each file's part was sorted only within itself, so the whole channel is sorted once at the
    // end.
    for (std::vector<HistoryPoint> &points : m_points) {
        if (!std::is_sorted(points.begin(), points.end(), byTime))
            std::stable_sort(points.begin(), points.end(), byTime);
    }
}
