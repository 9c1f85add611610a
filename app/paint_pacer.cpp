// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "paint_pacer.h"

#include <algorithm>

PaintPacer::PaintPacer(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PaintPacer::due);
}

// With no paint yet, a change waits one frame. Otherwise it waits what remains of kBusyInterval,
// but never less than a frame: 50 ms since the last paint gives 150 ms, and 190 ms or 5 s give 16
// ms.
std::chrono::milliseconds PaintPacer::delay(std::optional<std::chrono::milliseconds> sinceLastPaint)
{
    if (!sinceLastPaint)
        return kFrame;
    return std::max(kFrame, kBusyInterval - *sinceLastPaint);
}

void PaintPacer::schedule()
{
    // Set before the timer starts, so every later changed() returns at once until painted() clears
    // it.
    m_due = true;
    const std::optional<std::chrono::milliseconds> since =
        m_sinceLastPaint.isValid() ? std::optional(std::chrono::milliseconds(m_sinceLastPaint.elapsed()))
                                   : std::nullopt;
    m_timer.start(delay(since));
}

void PaintPacer::painted()
{
    m_due = false;
    m_timer.stop();
    m_sinceLastPaint.start();
}
