// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "history_point.h"

#include <deque>

// A time-ordered run of points thinned per time step: a step keeps up to two readings as they
// came; from the third on it keeps only its lowest and its highest reading, in time order, so a
// flood of readings costs at most two points per step and every peak survives. A break ends the
// run of readings in its step: the readings after it form a new run of their own, so that no line
// is drawn across the gap.
class ThinnedSeries
{
public:
    // Breaks kept per step beyond the first: stored series keep one, since any more would let a
    // storm of breaks defeat the bound; a reduction for drawing keeps every one.
    enum class ExtraBreaks { Dropped, Kept };

    // Steps are `stepMs` long and start at `originMs` (and at every multiple of the step from it).
    explicit ThinnedSeries(qint64 stepMs, qint64 originMs = 0, ExtraBreaks extraBreaks = ExtraBreaks::Dropped);

    // Points must come in time order; the caller keeps it.
    void append(qint64 utcMs, float value);
    void appendBreak(qint64 utcMs);
    void append(const HistoryPoint &point)
    {
        if (point.isBreak())
            appendBreak(point.utcMs);
        else
            append(point.utcMs, point.value);
    }

    // Forgets the oldest point. The current step is never the oldest unless it is all there is.
    void popFront();
    void clear();

    const std::deque<HistoryPoint> &points() const { return m_points; }
    bool isEmpty() const { return m_points.empty(); }
    qint64 stepMs() const { return m_stepMs; }

private:
    static constexpr qint64 kNoStep = std::numeric_limits<qint64>::min();
    static constexpr int kKeptPerRun = 2;

    qint64 stepOf(qint64 utcMs) const;
    void enterStep(qint64 step);

    std::deque<HistoryPoint> m_points;
    qint64 m_stepMs;
    qint64 m_originMs;
    ExtraBreaks m_extraBreaks;
    qint64 m_step = kNoStep;    // the step the last point fell in
    qint64 m_stepStartMs = 0;   // where m_step begins
    int m_runLength = 0;        // readings of the current run, at the end of m_points
    bool m_stepHasBreak = false;
};
