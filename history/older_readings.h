// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "alarm_periods.h"
#include "history_point.h"
#include "event/record_row.h"

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// Readings and breaks gathered from record files, before they join a ReadingHistory. Gathering
// needs no history, so it can run on a worker thread while the history takes live readings.
class OlderReadings
{
public:
    static constexpr int kChannelCount = 8;

    // Rows at or after `beforeUtcMs` are dropped: from then on the live history has them first hand.
    explicit OlderReadings(qint64 beforeUtcMs);

    // The rows of another file follow: an alarm that shows itself active in it without its rise
    // was active from its first row on.
    void startFile() { m_alarmPeriods.startPart(); }
    // Takes one row; false when it is dropped: newer than the live history's start, or a row that
    // makes no sense (no time, a channel out of range, a value that is not a number).
    bool add(const RecordRow &row);
    // Thins the readings taken since the last call as the history will keep them at their age
    // (see ChannelHistory), so that a week of readings is never in memory whole. Call it after
    // each file: within one file the rows are nearly in time order.
    void thinNewest();
    // Puts each channel in time order: files come in any order, and a clock may have stepped back.
    void finish();

    // Channel 1 to 8, in time order after finish().
    const std::vector<HistoryPoint> &points(int channel) const { return m_points[std::size_t(channel - 1)]; }
    qint64 beforeUtcMs() const { return m_beforeUtcMs; }
    // The earliest and the latest row taken, readings and breaks alike: the stretch of time that
    // was read. Empty when nothing was taken.
    std::optional<std::pair<qint64, qint64>> spanUtcMs() const;
    qint64 droppedRows() const { return m_droppedRows; }
    // The alarms of the rows taken; one still active at the end ends with the last row.
    const AlarmPeriods &alarmPeriods() const { return m_alarmPeriods; }

private:
    qint64 m_beforeUtcMs;
    std::array<std::vector<HistoryPoint>, kChannelCount> m_points;
    qint64 m_droppedRows = 0;
    std::optional<std::pair<qint64, qint64>> m_span;
    AlarmPeriods m_alarmPeriods;
    // Per channel, where the points not yet thinned begin.
    std::array<std::size_t, kChannelCount> m_unthinned{};
};
