// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "settings/settings_location.h"

#include <QLockFile>
#include <QString>

// One running copy per settings file. Two copies of one settings file would share its port, its
// record and its broker topics: the second could not get the port, yet would write its failures
// into the first one's record and say "offline" for it on the broker when it ends.
//
// The lock is a file beside the settings file, "<name>.ini.lock", held for as long as the copy
// runs. A copy killed without warning leaves it behind; the next start takes it over once no
// process of that number runs any more.
class InstanceLock
{
public:
    enum class Outcome {
        Held,         // this copy runs
        HeldElsewhere, // another copy runs; message() says which
        Unavailable,  // no lock file can be made there (a folder this user may not write); the
                      // copy runs unguarded, and message() says why
    };

    explicit InstanceLock(const SettingsLocation &location);

    Outcome acquire();
    // For the user: "oven is already running (pid 4242)", or why there is no lock.
    const QString &message() const { return m_message; }
    QString lockFilePath() const { return m_lock.fileName(); }

private:
    QString m_baseName;
    QLockFile m_lock;
    QString m_message;
};
