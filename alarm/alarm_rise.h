// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "alarm_limits.h"
#include "channel_alarm.h"

#include <QString>

#include <optional>

// An alarm that has just risen, with what a person needs to know of it away from the window.
struct AlarmRise
{
    int channel = 0;
    QString label;
    AlarmSide side = AlarmSide::High;
    AlarmPriority priority = AlarmPriority::Alarm;
    std::optional<float> value;
    std::optional<double> limit;

    friend bool operator==(const AlarmRise &, const AlarmRise &) = default;
};
