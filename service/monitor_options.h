// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "alarm/alarm_settings.h"
#include "publish/publish_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class IniDocument;

// What the companion file "<name>.conf" holds beyond the three lines of the settings file: whether
// readings are recorded, where they are published, each channel's alarm limits and whether alarms
// sound a tone. Like the settings file, it is written only when the user saves; without it the
// defaults apply.
struct MonitorOptions
{
    static constexpr auto kRecordReadingsKey = u"record/enabled";
    static constexpr auto kAlarmSoundKey = u"alarms/sound";

    bool recordReadings = true;
    PublishSettings publish;
    AlarmSettings::ChannelLimits alarms{};
    // A tone on the sound output when an alarm rises.
    bool alarmSound = false;

    struct Reading;
    // The options in the companion file at `path` (as the file system spells it); the defaults
    // where it has none, and where a value cannot be used.
    static Reading read(const QByteArray &path);
    // Sets in `file` the keys whose values differ from `before`, as they were read, and those in
    // `rewrite`; the others stay as they stand.
    void writeChanges(IniDocument &file, const MonitorOptions &before, const QStringList &rewrite = {}) const;

    // true/false, yes/no, on/off or 1/0, in any case; nothing for anything else.
    static std::optional<bool> readBoolean(QStringView text);

    friend bool operator==(const MonitorOptions &, const MonitorOptions &) = default;
};

struct MonitorOptions::Reading
{
    MonitorOptions options;
    // What the file held that is not used, in words naming the file and the key, for the status
    // tooltip, the settings panel and the log.
    QStringList problems;
    // Keys whose value could not be used: the next save writes what is in effect over them.
    QStringList unusableKeys;
};
