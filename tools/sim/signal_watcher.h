// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// Turns SIGINT, SIGTERM and SIGHUP into a signal on the event loop, so the simulator can remove
// its link and close the pseudo-terminal before it ends. The signals are blocked and picked up
// with sigpending()/sigwait() on a timer: no handler runs asynchronously and no global state is
// needed for one.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPollInterval{100};

    // Must run before any thread is started, so that every thread inherits the mask and the
    // signals stay pending for the process until picked up.
    static void blockTerminationSignals();

    explicit SignalWatcher(QObject *parent = nullptr);

signals:
    void terminationRequested(int signalNumber);

private:
    void poll();

    QTimer m_timer;
};
