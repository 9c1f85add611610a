// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QTimer>

#include <chrono>

// The rhythm of the conversation with the instrument.
namespace Timing {
using namespace std::chrono_literals;

inline constexpr auto kSearchInterval = 2500ms;   // between identify queries while searching
inline constexpr auto kResponseTimeout = 5000ms;  // silence after a query before "No response!"
inline constexpr auto kSamplingTick = 1000ms;     // one step of the sampling count
inline constexpr int kSamplingWindowTicks = 8;    // ticks the window stays locked after a request
inline constexpr auto kFreshnessCheck = 1000ms;   // how often the age of each value is looked at

// The silence is measured in search ticks, so that the search and the report of silence never race
// each other: both fall due on the same tick, and the report always comes second.
inline constexpr int kResponseTimeoutTicks = int(kResponseTimeout / kSearchInterval);
static_assert(kResponseTimeout % kSearchInterval == std::chrono::milliseconds::zero());

// The interval of a timer whose ticks a test drives by hand: it keeps its running state, but never
// fires by itself within any test.
inline constexpr std::chrono::milliseconds kDrivenByHand = std::chrono::hours(24 * 20);

// Starts a timer unless it runs already: a running countdown is left alone, so a timeout still
// fires when something keeps asking to start it.
inline void startIfStopped(QTimer &timer)
{
    if (!timer.isActive())
        timer.start();
}
} // namespace Timing
