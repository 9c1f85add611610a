// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_options.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kRecordReadings = QStringLiteral("record/enabled");
const QString kAlarmSound = QStringLiteral("alarms/sound");

} // namespace

MonitorOptions MonitorOptions::read(const QString &path, QStringList *problems)
{
    MonitorOptions options;
    if (!QFileInfo(path).isFile())
        return options;
    QSettings file(path, QSettings::IniFormat);
    options.recordReadings = file.value(kRecordReadings, options.recordReadings).toBool();
    options.publish = PublishSettings::fromSettings(file);
    options.alarmSound = file.value(kAlarmSound, options.alarmSound).toBool();

    file.beginGroup(AlarmSettings::kGroup);
    AlarmSettings::Read alarms = AlarmSettings::read([&file](const QString &key) -> std::optional<QString> {
        const QVariant value = file.value(key);
        if (!value.isValid())
            return std::nullopt;
        // An unquoted comma makes a list of the text ("0,5"); the reason must show it as written.
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.toString();
    });
    file.endGroup();
    options.alarms = alarms.channels;
    if (problems)
        *problems = alarms.problems;
    return options;
}

QString MonitorOptions::write(const QString &path) const
{
    QSettings file(path, QSettings::IniFormat);
    file.setValue(kRecordReadings, recordReadings);
    publish.toSettings(file);
    if (alarmSound)
        file.setValue(kAlarmSound, true);
    else
        file.remove(kAlarmSound);
    // Only what differs from the defaults is written, so a channel without limits leaves no keys.
    file.beginGroup(AlarmSettings::kGroup);
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        for (const AlarmSettings::Field field : AlarmSettings::kFields) {
            const QString text = AlarmSettings::fieldText(alarms[std::size_t(channel - 1)], field);
            const QString key = AlarmSettings::key(channel, field);
            if (text.isEmpty())
                file.remove(key);
            else
                file.setValue(key, text);
        }
    }
    file.endGroup();
    file.sync();
    switch (file.status()) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return QStringLiteral("cannot save %1: it cannot be written").arg(QDir::toNativeSeparators(path));
    case QSettings::FormatError:
        return QStringLiteral("cannot save %1: it is no settings file").arg(QDir::toNativeSeparators(path));
    }
    return {};
}
