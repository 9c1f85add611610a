// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for. The window needs none of it: without options the monitor opens
// its window and keeps its settings beside itself.
struct CommandLine
{
    bool headless = false;
    std::optional<QString> configFile;    // --config FILE
    std::optional<QString> recordsFolder; // --records FOLDER
    std::optional<QString> publishUrl;    // --publish URL

    // What to do instead of running: print the help or the version, or say what is wrong.
    bool showHelp = false;
    bool showVersion = false;
    QString helpText;
    QString error; // empty when the arguments are right

    bool runs() const { return !showHelp && !showVersion && error.isEmpty(); }

    // Needs no application object, so that a wrong option is told before anything needs a display.
    static CommandLine parse(const QStringList &arguments);
    static QStringList arguments(int argc, char **argv);
};
