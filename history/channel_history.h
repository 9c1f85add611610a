// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "history_point.h"
#include "thinned_series.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

// The readings and breaks of one channel, in time order, in bounded memory. The newest
// kFullResolutionSpan is kept per kFullResolutionStep (every reading, as long as a channel gets no
// more than two a step); older points move on to per-minute and then per-hour steps, each step
// keeping its lowest and highest reading. Age is measured from the channel's own newest point, so
// the history needs no clock.
class ChannelHistory
{
public:
    static constexpr std::chrono::milliseconds kFullResolutionStep = std::chrono::seconds{1};
    // More than a day, so that the last 24 hours stay whole whatever the step boundaries.
    static constexpr std::chrono::milliseconds kFullResolutionSpan = std::chrono::hours{25};
    static constexpr std::chrono::milliseconds kMinuteStep = std::chrono::minutes{1};
    static constexpr std::chrono::milliseconds kMinuteSpan = std::chrono::days{31};
    static constexpr std::chrono::milliseconds kHourStep = std::chrono::hours{1};
    // The per-hour steps of about five years; older ones are forgotten.
    static constexpr std::size_t kHourCapacity = 2 * 24 * 366 * 5;

    ChannelHistory();

    // Points come in time order. One older than the newest is taken as at the newest moment: the
    // wall clock may step back, and the order is what drawing and searching rely on.
    void append(qint64 utcMs, float value);
    void appendBreak(qint64 utcMs);
    void append(const HistoryPoint &point);

    bool isEmpty() const;
    std::size_t pointCount() const;
    std::optional<qint64> earliestUtcMs() const;
    std::optional<qint64> newestUtcMs() const;

    // The stored points (readings and breaks) from `fromMs` to `toMs`, both included.
    std::vector<HistoryPoint> pointsIn(qint64 fromMs, qint64 toMs) const;
    // The points for drawing from `fromMs` to `toMs`: per `bucketMs` the lowest and highest reading
    // of each run, every break, and the nearest point on either side so that lines reach the edges.
    std::vector<HistoryPoint> reduced(qint64 fromMs, qint64 toMs, qint64 bucketMs) const;
    // The reading in force at `utcMs`: the last point at or before it, unless that is a break.
    std::optional<HistoryPoint> readingAt(qint64 utcMs) const;

    // Every stored point in time order.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const ThinnedSeries &tier : m_tiers) {
            for (const HistoryPoint &point : tier.points())
                visit(point);
        }
    }

private:
    // Oldest first; each tier's points are all older than the next tier's.
    enum Tier { Hours, Minutes, Full, kTierCount };

    void age();
    std::optional<HistoryPoint> lastBefore(qint64 utcMs) const;
    std::optional<HistoryPoint> firstAfter(qint64 utcMs) const;

    std::array<ThinnedSeries, kTierCount> m_tiers;
    std::optional<qint64> m_newestMs;
};
