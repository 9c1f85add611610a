// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_options.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kRecordReadings = QStringLiteral("record/enabled");

} // namespace

MonitorOptions MonitorOptions::read(const QString &path)
{
    MonitorOptions options;
    if (!QFileInfo(path).isFile())
        return options;
    QSettings file(path, QSettings::IniFormat);
    options.recordReadings = file.value(kRecordReadings, options.recordReadings).toBool();
    options.publish = PublishSettings::fromSettings(file);
    return options;
}

QString MonitorOptions::write(const QString &path) const
{
    QSettings file(path, QSettings::IniFormat);
    file.setValue(kRecordReadings, recordReadings);
    publish.toSettings(file);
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
