// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <chrono>
#include <optional>

// How urgent a channel's alarm is: it chooses the colour of its frame and the priority of its log
// line.
enum class AlarmPriority { Warning, Alarm };

// The limits of one channel and how its alarm behaves. A channel with neither limit has no alarm.
struct AlarmLimits
{
    std::optional<double> low;  // the alarm rises below it
    std::optional<double> high; // the alarm rises above it
    // In the channel's units: an active alarm clears only once the value is back inside its limit
    // by at least this much, so a value that hovers at the limit does not raise it again and again.
    double deadband = 0;
    // How long the value must stay beyond a limit before the alarm rises; zero raises it at once.
    std::chrono::milliseconds delay{0};
    // A latched alarm that cleared before anyone acknowledged it waits for the acknowledgement.
    bool latched = false;
    AlarmPriority priority = AlarmPriority::Alarm;

    bool isSet() const { return low.has_value() || high.has_value(); }

    friend bool operator==(const AlarmLimits &, const AlarmLimits &) = default;
};
