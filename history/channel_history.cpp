// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "channel_history.h"

#include <algorithm>

namespace {

// Comparators for lower_bound and upper_bound over each tier's points, which are kept in time
// order.
bool earlier(const HistoryPoint &point, qint64 utcMs)
{
    return point.utcMs < utcMs;
}

bool later(qint64 utcMs, const HistoryPoint &point)
{
    return utcMs < point.utcMs;
}

} // namespace

// The tiers are laid out from hourly through per-minute to full resolution, oldest first. The
// searches below rely on this order to walk time forward or backward.
ChannelHistory::ChannelHistory()
    : m_tiers{ThinnedSeries(kHourStep.count()), ThinnedSeries(kMinuteStep.count()),
              ThinnedSeries(kFullResolutionStep.count())}
{
}

void ChannelHistory::append(qint64 utcMs, float value)
{
    // Times never go back. A reading stamped before the newest point is placed at the newest
    // moment, which keeps every tier sorted for the binary searches.
    if (m_newestMs)
        utcMs = std::max(utcMs, *m_newestMs);
    m_newestMs = utcMs;
    m_tiers[Full].append(utcMs, value);
    age();
}

void ChannelHistory::appendBreak(qint64 utcMs)
{
    if (isEmpty())
        return; // nothing to separate, and a bare break must not stand for the newest point
    if (m_newestMs)
        utcMs = std::max(utcMs, *m_newestMs);
    // The full tier may not take the break, so the newest moment moves only when its size changed.
    const std::size_t before = m_tiers[Full].points().size();
    m_tiers[Full].appendBreak(utcMs);
    if (m_tiers[Full].points().size() != before)
        m_newestMs = utcMs;
}

void ChannelHistory::append(const HistoryPoint &point)
{
    if (point.isBreak())
        appendBreak(point.utcMs);
    else
        append(point.utcMs, point.value);
}

// Points older than the full-resolution span behind the newest point move into the minute tier,
// then, past the minute span, into the hour tier. With a 3000 ms span and the newest at 5000, a
// point at 1500 moves and one at 2500 stays.
void ChannelHistory::age()
{
    const auto move = [](ThinnedSeries &from, ThinnedSeries &to, qint64 olderThanMs) {
        while (!from.isEmpty() && from.points().front().utcMs < olderThanMs) {
            to.append(from.points().front());
            from.popFront();
        }
    };
    move(m_tiers[Full], m_tiers[Minutes], *m_newestMs - kFullResolutionSpan.count());
    move(m_tiers[Minutes], m_tiers[Hours], *m_newestMs - kMinuteSpan.count());
    // The hour tier is bounded by count. Its oldest points are dropped for good once it holds more
    // than kHourCapacity.
    while (m_tiers[Hours].points().size() > kHourCapacity)
        m_tiers[Hours].popFront();
}

bool ChannelHistory::isEmpty() const
{
    return std::all_of(m_tiers.begin(), m_tiers.end(), [](const ThinnedSeries &tier) { return tier.isEmpty(); });
}

std::size_t ChannelHistory::pointCount() const
{
    std::size_t count = 0;
    for (const ThinnedSeries &tier : m_tiers)
        count += tier.points().size();
    return count;
}

std::optional<qint64> ChannelHistory::earliestUtcMs() const
{
    for (const ThinnedSeries &tier : m_tiers) {
        if (!tier.isEmpty())
            return tier.points().front().utcMs;
    }
    return std::nullopt;
}

std::optional<qint64> ChannelHistory::newestUtcMs() const
{
    return isEmpty() ? std::nullopt : m_newestMs;
}

std::vector<HistoryPoint> ChannelHistory::pointsIn(qint64 fromMs, qint64 toMs) const
{
    std::vector<HistoryPoint> points;
    for (const ThinnedSeries &tier : m_tiers) {
        const auto &all = tier.points();
        const auto first = std::lower_bound(all.begin(), all.end(), fromMs, earlier);
        const auto last = std::upper_bound(first, all.end(), toMs, later);
        points.insert(points.end(), first, last);
    }
    return points;
}

std::optional<HistoryPoint> ChannelHistory::lastBefore(qint64 utcMs) const
{
    // Newest tier first. The first tier with a point before utcMs holds the last such point,
    // because every later tier's points are newer.
    for (auto tier = m_tiers.rbegin(); tier != m_tiers.rend(); ++tier) {
        const auto &all = tier->points();
        const auto first = std::lower_bound(all.begin(), all.end(), utcMs, earlier);
        if (first != all.begin())
            return *(first - 1);
    }
    return std::nullopt;
}

std::optional<HistoryPoint> ChannelHistory::firstAfter(qint64 utcMs) const
{
    // Oldest tier first, for the mirror reason: the first point found after utcMs is the earliest
    // one.
    for (const ThinnedSeries &tier : m_tiers) {
        const auto &all = tier.points();
        const auto next = std::upper_bound(all.begin(), all.end(), utcMs, later);
        if (next != all.end())
            return *next;
    }
    return std::nullopt;
}

std::vector<HistoryPoint> ChannelHistory::reduced(qint64 fromMs, qint64 toMs, qint64 bucketMs) const
{
    std::vector<HistoryPoint> points;
    if (toMs < fromMs)
        return points;
    // The neighbours just outside the range are kept as they are, so a drawn line runs on to the
    // edges of the view.
    if (const std::optional<HistoryPoint> before = lastBefore(fromMs))
        points.push_back(*before);
    // Points in range are gathered into a series thinned to steps of bucketMs counted from fromMs.
    ThinnedSeries buckets(bucketMs, fromMs, ThinnedSeries::ExtraBreaks::Kept);
    for (const ThinnedSeries &tier : m_tiers) {
        const auto &all = tier.points();
        const auto first = std::lower_bound(all.begin(), all.end(), fromMs, earlier);
        const auto last = std::upper_bound(first, all.end(), toMs, later);
        for (auto point = first; point != last; ++point) {
            // A break as the first point in range still separates it from the point before.
            if (point->isBreak() && buckets.isEmpty() && !points.empty())
                points.push_back(*point);
            else
                buckets.append(*point);
        }
    }
    points.insert(points.end(), buckets.points().begin(), buckets.points().end());
    if (const std::optional<HistoryPoint> after = firstAfter(toMs))
        points.push_back(*after);
    return points;
}

std::optional<HistoryPoint> ChannelHistory::readingAt(qint64 utcMs) const
{
    // Finds the last point at or before utcMs. A point exactly at utcMs counts because the search
    // excludes only utcMs + 1.
    const std::optional<HistoryPoint> point = lastBefore(utcMs + 1);
    // A break there means the line was cut, so there is no reading at that moment.
    if (!point || point->isBreak())
        return std::nullopt;
    return point;
}
