// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "termination_signals.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <csignal>
#include <mutex>

#include <windows.h>

// Windows has no termination signals; its console sends control events instead (Ctrl+C,
// Ctrl+Break, the console window closed, logoff, shutdown) and runs the handler on a thread of its
// own. The handler only posts the event to the receiver's thread, where it arrives like a signal
// on Linux: as SIGINT for Ctrl+C and Ctrl+Break, as SIGTERM for the rest.

namespace {

// Ends the process as soon as the handler returns for these events; the handler holds it until
// the receiver is gone (the program has shut down) or Windows' own limit of five seconds nears.
constexpr DWORD kShutdownWaitMilliseconds = 4500;

std::mutex receiverMutex;
TerminationSignals *receiver = nullptr; // guarded by receiverMutex
HANDLE receiverGone = nullptr;          // set when the receiver is destroyed

BOOL WINAPI onConsoleEvent(DWORD event)
{
    const bool processEnds = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    const int signalNumber = processEnds ? SIGTERM : SIGINT;
    {
        const std::lock_guard lock(receiverMutex);
        if (!receiver)
            return FALSE; // the default: the process ends
        TerminationSignals *target = receiver;
        QMetaObject::invokeMethod(target, [target, signalNumber] { Q_EMIT target->received(signalNumber); },
                                  Qt::QueuedConnection);
    }
    if (processEnds)
        WaitForSingleObject(receiverGone, kShutdownWaitMilliseconds);
    return TRUE;
}

} // namespace

void TerminationSignals::block()
{
    // Nothing runs in the middle of other code on Windows: the events come on a thread of their own.
}

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    const std::lock_guard lock(receiverMutex);
    if (!receiverGone)
        receiverGone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(receiverGone);
    receiver = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

TerminationSignals::~TerminationSignals()
{
    const std::lock_guard lock(receiverMutex);
    if (receiver == this) {
        receiver = nullptr;
        SetEvent(receiverGone);
    }
}

void TerminationSignals::readPending()
{
}
