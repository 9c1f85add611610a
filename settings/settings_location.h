#pragma once

#include <QByteArray>
#include <QString>

// Where a copy of the monitor keeps its settings: the file "<name>.ini" in a folder, and beside it
// what is named after it. Copies under other names keep apart this way.
struct SettingsLocation
{
    QString folder;      // holds the settings file; the port links "com<n>" are looked up here too
    QString baseName;    // the name as shown, in the caption for one
    QByteArray fileName; // the settings file's name as the file system spells it

    // "<baseName>.ini" in `folder`.
    static SettingsLocation beside(const QString &folder, const QString &baseName);

    // The settings file's path as the file system spells it, and as messages show it.
    QByteArray settingsFile() const;
    QString settingsFileShown() const;
};
