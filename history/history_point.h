// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

// One stored moment of a channel: a reading, or a break where no line may be drawn (a stale
// period, a lost port). A break carries NaN as its value because that is what a plot needs to
// leave a gap; keeping it in the same sequence keeps readings and gaps in time order for free.
struct HistoryPoint
{
    qint64 utcMs = 0;
    float value = 0.0f;

    static HistoryPoint lineBreak(qint64 utcMs) { return {utcMs, std::numeric_limits<float>::quiet_NaN()}; }
    bool isBreak() const { return std::isnan(value); }
};
