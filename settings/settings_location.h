// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QString>

// Where a copy of the monitor keeps its settings: the file "<name>.ini" in a folder, and beside it
// what is named after it. Copies under other names keep apart this way.
struct SettingsLocation
{
    QString folder;        // holds the settings file; the port links "com<n>" are looked up here too
    QString baseName;      // the name as shown, in the caption for one
    QByteArray fileName;   // the settings file's name as the file system spells it
    QString recordsFolder; // where the readings are recorded

    // "<baseName>.ini" in `folder`, and the records in "<baseName>-records" beside it.
    static SettingsLocation beside(const QString &folder, const QString &baseName);

    // The companion file beside the settings file, "<name>.conf" for "<name>.ini": everything the
    // three lines of the settings file do not hold. As the file system spells it, and as messages
    // show it.
    QByteArray companionFile() const;
    QString companionFileShown() const;

    // The settings file's path as the file system spells it, and as messages show it.
    QByteArray settingsFile() const;
    QString settingsFileShown() const;
};
