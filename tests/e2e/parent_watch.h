// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QProcess>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

// The children of an end-to-end test (the simulator, the monitor, a virtual display) end with the
// test, even one killed on a timeout, instead of lingering as orphans that hold a pseudo-terminal,
// a display or a link. Linux only; elsewhere the test's own clean-up has to do.

// Called in the child between fork and exec: only async-signal-safe calls.
inline void endWithParent([[maybe_unused]] pid_t parent)
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) // the test ended before the line above took effect
        ::_exit(1);
#endif
}

inline void tieToParent(QProcess &process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] { endWithParent(parent); });
}
