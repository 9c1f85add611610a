// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "thinned_series.h"

#include <algorithm>
#include <array>

ThinnedSeries::ThinnedSeries(qint64 stepMs, qint64 originMs, ExtraBreaks extraBreaks)
    : m_stepMs(std::max<qint64>(stepMs, 1))
    , m_originMs(originMs)
    , m_extraBreaks(extraBreaks)
{
}

qint64 ThinnedSeries::stepOf(qint64 utcMs) const
{
    const qint64 offset = utcMs - m_originMs;
    // Rounds towards minus infinity, so that times before the origin fall into whole steps too.
    return offset >= 0 ? offset / m_stepMs : -((-offset + m_stepMs - 1) / m_stepMs);
}

void ThinnedSeries::enterStep(qint64 step)
{
    if (step == m_step)
        return;
    m_step = step;
    m_stepStartMs = m_originMs + step * m_stepMs;
    m_runLength = 0;
    m_stepHasBreak = false;
}

void ThinnedSeries::append(qint64 utcMs, float value)
{
    // In a flood nearly every reading falls in the step of the one before: no division for those.
    if (m_step == kNoStep || utcMs < m_stepStartMs || utcMs - m_stepStartMs >= m_stepMs)
        enterStep(stepOf(utcMs));
    const HistoryPoint point{utcMs, value};
    if (m_runLength < kKeptPerRun) {
        m_points.push_back(point);
        ++m_runLength;
        return;
    }
    // The run already holds its two points, last in the sequence: keep the lowest (the earliest of
    // equals) and the highest (the latest of equals) of the three, in time order. A level signal
    // thus keeps the first and the latest reading of the step.
    HistoryPoint &older = m_points[m_points.size() - 2];
    HistoryPoint &newer = m_points.back();
    const std::array<HistoryPoint, 3> candidates{older, newer, point};
    const HistoryPoint *lowest = &candidates[0];
    const HistoryPoint *highest = &candidates[0];
    for (const HistoryPoint &candidate : candidates) {
        if (candidate.value < lowest->value)
            lowest = &candidate;
        if (candidate.value >= highest->value)
            highest = &candidate;
    }
    if (lowest > highest) // candidates are in time order, so their addresses are too
        std::swap(lowest, highest);
    older = *lowest;
    newer = *highest;
}

void ThinnedSeries::appendBreak(qint64 utcMs)
{
    // A break before any reading or right after another one separates nothing.
    if (m_points.empty() || m_points.back().isBreak())
        return;
    const qint64 step = stepOf(utcMs);
    if (step == m_step && m_stepHasBreak && m_extraBreaks == ExtraBreaks::Dropped)
        return;
    enterStep(step);
    m_points.push_back(HistoryPoint::lineBreak(utcMs));
    m_runLength = 0;
    m_stepHasBreak = true;
}

void ThinnedSeries::popFront()
{
    m_points.pop_front();
    if (m_points.empty())
        clear();
    else
        m_runLength = std::min<int>(m_runLength, int(m_points.size()));
}

void ThinnedSeries::clear()
{
    m_points.clear();
    m_step = kNoStep;
    m_runLength = 0;
    m_stepHasBreak = false;
}
