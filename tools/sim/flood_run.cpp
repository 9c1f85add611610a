// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "flood_run.h"

#include <limits>

FloodRun::FloodRun(std::optional<qint64> lineLimit)
    : m_lineLimit(lineLimit)
{
}

void FloodRun::start()
{
    // A run that is already AllQueued or Reported keeps its state.
    if (m_state == State::Waiting)
        m_state = State::Running;
}

qint64 FloodRun::remainingLines() const
{
    if (m_state != State::Running)
        return 0;
    // Once record() reaches the limit, the state leaves Running, so this never goes below zero.
    return m_lineLimit ? *m_lineLimit - m_lines : std::numeric_limits<qint64>::max();
}

void FloodRun::record(qint64 lines, qint64 bytes)
{
    // The clock starts at the first batch, not at start(), so the time spent waiting for that
    // batch is not counted.
    if (!m_clock.isValid())
        m_clock.start();
    m_lines += lines;
    m_bytes += bytes;
    // A batch may overshoot the limit; the counts keep the true totals.
    if (m_lineLimit && m_lines >= *m_lineLimit)
        m_state = State::AllQueued;
}

QByteArray FloodRun::report(std::chrono::nanoseconds longestBlockedWrite)
{
    m_state = State::Reported;
    // Without any recorded batch, the time is reported as 0.000.
    const double seconds = m_clock.isValid() ? double(m_clock.nsecsElapsed()) / 1e9 : 0.0;
    // Nanoseconds to milliseconds: 1500000 ns gives 1.500.
    const double blockedMs = double(longestBlockedWrite.count()) / 1e6;
    return "flood: lines=" + QByteArray::number(m_lines) + " bytes=" + QByteArray::number(m_bytes)
        + " seconds=" + QByteArray::number(seconds, 'f', 3)
        + " longest-blocked-write-ms=" + QByteArray::number(blockedMs, 'f', 3);
}
