// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "alarm/alarm_settings.h"
#include "publish/publish_settings.h"

#include <QString>

// What the companion file "<name>.conf" holds beyond the three lines of the settings file: whether
// readings are recorded, where they are published, and each channel's alarm limits. Like the settings file, it is written only
// when the user saves; without it the defaults apply.
struct MonitorOptions
{
    bool recordReadings = true;
    PublishSettings publish;
    AlarmSettings::ChannelLimits alarms{};
    // A tone on the sound output when an alarm rises.
    bool alarmSound = false;

    // The options in the file at `path`; the defaults where it has none. What the file holds but
    // cannot be used is ignored and named in `problems`.
    static MonitorOptions read(const QString &path, QStringList *problems = nullptr);
    // Writes every option to the file at `path`, keeping the keys this version does not know.
    // Empty on success, else the reason.
    QString write(const QString &path) const;

    friend bool operator==(const MonitorOptions &, const MonitorOptions &) = default;
};
