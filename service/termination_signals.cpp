// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "termination_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// The three signals in one place, so that block() and the constructor always name the same set:
// signalfd only gets signals that are blocked, and one left out of block() would still end the
// process with its default action.
sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace
#endif

void TerminationSignals::block()
{
#ifdef Q_OS_LINUX
    const sigset_t set = terminationSet();
    // Blocks them for the calling thread only; threads started afterwards inherit this mask, which
    // is why block() has to come first.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_LINUX
    const sigset_t set = terminationSet();
    // Non-blocking, so that readPending's loop ends when the queue is empty instead of waiting for
    // the next signal.
    m_descriptor = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without a descriptor no notifier is made, and received() is never emitted.
    if (m_descriptor < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
#endif
}

TerminationSignals::~TerminationSignals()
{
    // The notifier goes first, so that nothing is left watching a descriptor that has already been
    // closed.
    m_notifier.reset();
#ifdef Q_OS_LINUX
    if (m_descriptor >= 0)
        ::close(m_descriptor);
#endif
}

void TerminationSignals::readPending()
{
#ifdef Q_OS_LINUX
    signalfd_siginfo info{};
    // Each read takes one whole signalfd_siginfo record, so two signals that arrive together give
    // two emissions. A short read, or the EAGAIN of an empty queue, ends the loop.
    while (::read(m_descriptor, &info, sizeof info) == ssize_t(sizeof info))
        Q_EMIT received(int(info.ssi_signo));
#endif
}
