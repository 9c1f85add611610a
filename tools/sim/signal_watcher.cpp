// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "signal_watcher.h"

#include <csignal>
#include <pthread.h>

namespace {

// The same list is blocked at start-up and polled later, so a signal added here is handled in both
// places.
constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

void SignalWatcher::blockTerminationSignals()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signalNumber : kTerminationSignals)
        sigaddset(&blocked, signalNumber);
    // pthread_sigmask changes only the calling thread's mask, which is why this must run on the
    // main thread before any other thread exists.
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

SignalWatcher::SignalWatcher(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kPollInterval);
    connect(&m_timer, &QTimer::timeout, this, &SignalWatcher::poll);
    m_timer.start();
}

void SignalWatcher::poll()
{
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0)
        return;
    // If several signals are pending at once, each one gives its own terminationRequested, in the
    // order SIGINT, SIGTERM, SIGHUP.
    for (const int signalNumber : kTerminationSignals) {
        if (sigismember(&pending, signalNumber) != 1)
            continue;
        // The signal is pending, so sigwait() takes it without blocking.
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signalNumber);
        int taken = 0;
        // sigwait() removes the signal from the pending set, so the next poll does not report it
        // again.
        sigwait(&one, &taken);
        emit terminationRequested(taken);
    }
}
