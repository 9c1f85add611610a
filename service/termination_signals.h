// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the event loop, so that the monitor ends
// the way it does when the user closes it: the port closed, the record on disk, "offline"
// published. No handler runs in the middle of other code: the signals are blocked and read from a
// descriptor the event loop watches (Linux' signalfd). On Windows the console's control events
// (Ctrl+C, the console closed) stand in for them; other systems keep their default action.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Must run before any thread starts, so that every thread inherits the blocked signals and
    // none of them is killed by one.
    static void block();

    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPending();

    int m_descriptor = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
