// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "command_line.h"

#include <QCommandLineParser>

namespace {

// Shown at the top of the help text.
const QString kDescription = QStringLiteral(
    "Monitor for one instrument on a serial port: finds the instrument, asks it for readings, shows\n"
    "eight channel values under your labels, records them and can publish them to an MQTT broker.\n"
    "\n"
    "Without options it opens its window. Copies under other names watch other instruments: each\n"
    "keeps its settings in <its name>.ini, its options in <its name>.conf, its readings in\n"
    "<its name>-records/ and its port entries com<N> in one folder.");

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    // The help option also brings --help-all, which is checked by name further down.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Without a value name this option is a plain switch; the three options below take a value
    // because they are given one.
    const QCommandLineOption headless(QStringLiteral("headless"),
        QStringLiteral("Run without a window or a display: the same search, sampling, record and publishing, "
                       "with every change of the status as a line on standard error."));
    const QCommandLineOption config(QStringLiteral("config"),
        QStringLiteral("Use <file> as the three-line settings file; the companion .conf, the records and the "
                       "com<N> entries then live beside it."),
        QStringLiteral("file"));
    const QCommandLineOption records(QStringLiteral("records"),
        QStringLiteral("Record the readings in <folder> instead of <name>-records beside the settings file."),
        QStringLiteral("folder"));
    const QCommandLineOption publish(QStringLiteral("publish"),
        QStringLiteral("Publish to the MQTT broker at <url> (mqtt://host[:port] or mqtts://host[:port]) instead "
                       "of the one in the companion file."),
        QStringLiteral("url"));
    // Only options added here are recognised; any other option makes parse() fail.
    parser.addOptions({headless, config, records, publish});

    CommandLine line;
    // parse() rather than process(), so nothing is printed and the program does not exit here. On
    // failure only `error` is filled: help and version stay false and runs() is false.
    if (!parser.parse(arguments)) {
        line.error = parser.errorText();
        return line;
    }
    // No positional arguments are declared, so any one is an error, and only the first is named:
    // "monitor a b" gives "Unexpected argument "a".".
    if (!parser.positionalArguments().isEmpty()) {
        line.error = QStringLiteral("Unexpected argument \"%1\".").arg(parser.positionalArguments().first());
        return line;
    }
    line.headless = parser.isSet(headless);
    // An option left out keeps its optional empty, so the caller can tell it apart from an option
    // given an empty value.
    if (parser.isSet(config))
        line.configFile = parser.value(config);
    if (parser.isSet(records))
        line.recordsFolder = parser.value(records);
    if (parser.isSet(publish))
        line.publishUrl = parser.value(publish);
    // Help and version may both be set; the choice between them is left to the caller.
    line.showVersion = parser.isSet(version);
    line.showHelp = parser.isSet(help) || parser.isSet(QStringLiteral("help-all"));
    // Filled even when no help was asked for.
    line.helpText = parser.helpText();
    return line;
}

// argv[0] is kept as the first entry, because the parser treats the first argument as the
// program's name and skips it.
QStringList CommandLine::arguments(int argc, char **argv)
{
    QStringList list;
    for (int n = 0; n < argc; ++n)
        list << QString::fromLocal8Bit(argv[n]);
    return list;
}
