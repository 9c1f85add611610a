// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>

// The two clocks of the monitor: the wall clock stamps readings and events, so that they can be
// matched with other records; the steady clock measures ages, which must not jump when the wall
// clock is set. Both are replaceable so that tests can drive them.
struct Clock
{
    std::function<qint64()> utcMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    std::function<qint64()> steadyMs = [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
};
