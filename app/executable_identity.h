// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "settings/settings_location.h"

#include <QByteArray>
#include <QString>

// Where the running executable lives and what it is called: the name picks the settings file and
// the caption, the directory holds the settings file and the port links.
//
// A copy reached through a symbolic link keeps the link's own name and folder, so that a link
// under another name watches another instrument. A bare name started from the PATH is looked up
// there as a shell does, so such a link works the same way.
struct ExecutableIdentity
{
    QString directory;
    QString baseName;    // the file name without directory and extension, as shown
    QByteArray fileName; // the file name as the file system spells it

    // The settings file "<name>.ini" beside the executable, under the executable's own name as the
    // file system spells it, whatever its encoding.
    SettingsLocation settingsLocation() const;

    // From the way the program was started: `argv0` as given, the PATH it was looked up on and the
    // working directory it was started in, and the path the system resolved (every link followed)
    // for when the others lead nowhere.
    static ExecutableIdentity fromStart(const QByteArray &argv0, const QByteArray &searchPath,
                                        const QByteArray &workingDirectory, const QString &resolvedPath);
    // The same for the running process.
    static ExecutableIdentity current(const char *argv0);
};
