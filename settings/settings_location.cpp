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

QByteArray SettingsLocation::companionFile() const
{
    // From the settings file's own bytes where it has the usual name, so that a name that is no
    // UTF-8 keeps its companion beside it.
    const QByteArray settings = settingsFile();
    if (fileName.endsWith(".ini"))
        return settings.chopped(4) + ".conf";
    return settings.first(settings.size() - fileName.size()) + QFile::encodeName(baseName + QLatin1String(".conf"));
}

QString SettingsLocation::companionFileShown() const
{
    return FileStore::shown(companionFile());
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
