// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "history_point.h"
#include "event/record_row.h"

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <vector>

// Readings and breaks gathered from record files, before they join a ReadingHistory. Gathering
// needs no history, so it can run on a worker thread while the history takes live readings.
class OlderReadings
{
public:
    static constexpr int kChannelCount = 8;

    // Rows at or after `beforeUtcMs` are dropped: from then on the live history has them first hand.
    explicit OlderReadings(qint64 beforeUtcMs);

    // Takes one row; false when it is dropped: newer than the live history's start, or a row that
    // makes no sense (no time, a channel out of range, a value that is not a number).
    bool add(const RecordRow &row);
    // Puts each channel in time order: files come in any order, and a clock may have stepped back.
    void finish();

    // Channel 1 to 8, in time order after finish().
    const std::vector<HistoryPoint> &points(int channel) const { return m_points[std::size_t(channel - 1)]; }
    qint64 beforeUtcMs() const { return m_beforeUtcMs; }
    qint64 droppedRows() const { return m_droppedRows; }

private:
    qint64 m_beforeUtcMs;
    std::array<std::vector<HistoryPoint>, kChannelCount> m_points;
    qint64 m_droppedRows = 0;
};
