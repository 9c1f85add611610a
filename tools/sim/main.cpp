// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "conversation_log.h"
#include "signal_watcher.h"
#include "sim_options.h"
#include "simulator.h"

#include <QCoreApplication>

#include <cstring>

int main(int argc, char *argv[])
{
    // Blocked before QCoreApplication exists, so threads created afterwards inherit the mask and
    // SIGINT, SIGTERM and SIGHUP stay pending instead of ending the process at once; SignalWatcher
    // then picks them up on the event loop.
    SignalWatcher::blockTerminationSignals();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("instrument-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(INSTRUMENT_SIM_VERSION));

    QString error;
    const std::optional<SimOptions> options = SimOptions::fromCommandLine(app, error);
    if (!options) {
        std::fprintf(stderr, "instrument-sim: %s\nTry 'instrument-sim --help'.\n", qPrintable(error));
        // Status 2 marks a usage error, kept apart from status 1 for a simulator that parsed its
        // options but failed to start.
        return 2;
    }

    const ConversationLog log(options->quiet);
    Simulator simulator(*options);
    if (!simulator.start(error)) {
        log.error(error);
        return 1;
    }

    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &app, [&log](int signalNumber) {
        log.event(QStringLiteral("ending on signal %1 (%2)").arg(signalNumber).arg(QString::fromLocal8Bit(strsignal(signalNumber))));
        // Quitting makes app.exec() return, so main returns normally and its locals, the simulator
        // among them, are destroyed in reverse order; log is declared before the watcher and still
        // exists when this lambda runs.
        QCoreApplication::quit();
    });

    return app.exec();
}
