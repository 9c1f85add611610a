// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "qt_port_open.h"

#include "port_system.h"

#include <QFile>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

namespace PortSystem {

namespace {

// Qt's exclusive mode on a pseudo-terminal outlives this process (see qt_port_open.h).
void leaveExclusiveModeOfPseudoTerminal([[maybe_unused]] int descriptor)
{
#ifdef Q_OS_LINUX
    // The slave side of a Unix 98 pseudo-terminal: character devices of majors 136 to 143.
    struct stat status{};
    if (::fstat(descriptor, &status) != 0 || !S_ISCHR(status.st_mode))
        return;
    const unsigned int number = major(status.st_rdev);
    if (number >= 136 && number <= 143)
        ::ioctl(descriptor, TIOCNXCL);
#endif
}

} // namespace

OpenOutcome openUnlessHeld(QSerialPort &port, const QString &node, const QStringList &lockedNames)
{
    switch (lockHolder(lockedNames)) {
    case LockHolder::OtherProcess:
        return OpenOutcome::HeldElsewhere;
    case LockHolder::ThisProcess:
        return OpenOutcome::HeldHere;
    case LockHolder::Nobody:
        break;
    }
    port.setPortName(node);
#ifdef Q_OS_UNIX
    // The look stays open until Qt has opened the device: the device sees one opening, not an
    // opening and a last close (which would drop DTR and may reset a board) and another opening.
    const int look = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (look < 0 && errno == EBUSY)
        return OpenOutcome::HeldElsewhere; // exclusive mode, to anyone but the superuser
    bool sharedBefore = false; // known not to be in exclusive mode
    if (look >= 0) {
        int exclusive = 0;
#ifdef TIOCGEXCL
        // The superuser's open passes exclusive mode by, and Qt's close would clear the mode.
        if (::ioctl(look, TIOCGEXCL, &exclusive) == 0)
            sharedBefore = exclusive == 0;
#endif
        const bool flocked = ::flock(look, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (exclusive != 0 || flocked) {
            ::close(look);
            return OpenOutcome::HeldElsewhere;
        }
        ::flock(look, LOCK_UN);
    }
    const bool opened = port.open(QIODevice::ReadWrite);
    if (look >= 0)
        ::close(look);
    if (!opened)
        return OpenOutcome::Failed;
    const int descriptor = int(port.handle());
    // Held on the port's own descriptor, the lock keeps such programs off for as long as the port
    // is open. One that took it since the look is honoured before anything is written.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        port.close();
        return OpenOutcome::HeldElsewhere;
    }
    // The mode is Qt's only where the device was known to be without it.
    if (sharedBefore)
        leaveExclusiveModeOfPseudoTerminal(descriptor);
    return OpenOutcome::Opened;
#else
    return port.open(QIODevice::ReadWrite) ? OpenOutcome::Opened : OpenOutcome::Failed;
#endif
}

} // namespace PortSystem
