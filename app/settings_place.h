// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "executable_identity.h"

#include "settings/settings_location.h"

#include <QString>

#include <optional>

// Where a copy of the monitor keeps its settings, its companion file, its port entries and its
// records, and why there.
struct SettingsPlace
{
    SettingsLocation location;
    QString why; // for --help and the help panel: "beside the executable", ...

    // The facts the choice rests on, gathered by current() and given by tests.
    struct Facts
    {
        ExecutableIdentity executable;
        std::optional<QString> configFile; // --config
        std::optional<QString> recordsFolder; // --records
        bool executableFolderWritable = true;
        bool executableFolderHasSettings = false; // "<name>.ini" beside the executable
        QString configHome; // $XDG_CONFIG_HOME, or ~/.config; %APPDATA% on Windows
        QString dataHome;   // $XDG_DATA_HOME, or ~/.local/share; %LOCALAPPDATA% on Windows
    };

    // --config names the settings file, and everything else lives beside it. Otherwise a copy in
    // a folder it may write, or beside its own settings file, works beside itself; an installed
    // copy (/usr/bin or Program Files, not writable, no settings of its own) keeps its settings in
    // <configHome>/instrument-monitor and its records in <dataHome>/instrument-monitor. --records
    // moves the records in every case.
    static SettingsPlace choose(const Facts &facts);
    // The facts of this process.
    static Facts facts(const ExecutableIdentity &executable, const std::optional<QString> &configFile,
                       const std::optional<QString> &recordsFolder);
};
