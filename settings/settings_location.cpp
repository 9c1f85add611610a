// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "settings_location.h"

#include "file_store.h"

#include <QDir>
#include <QFile>

SettingsLocation SettingsLocation::beside(const QString &folder, const QString &baseName)
{
    return {folder, baseName, QFile::encodeName(baseName + QLatin1String(".ini")),
            QDir(folder).filePath(baseName + QLatin1String("-records"))};
}

QString SettingsLocation::companionFile() const
{
    return QDir(folder).filePath(baseName + QLatin1String(".conf"));
}

QByteArray SettingsLocation::settingsFile() const
{
    QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    if (!path.endsWith('/'))
        path += '/';
    return path + fileName;
}

QString SettingsLocation::settingsFileShown() const
{
    return FileStore::shown(settingsFile());
}
