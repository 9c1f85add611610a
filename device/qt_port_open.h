// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>
#include <QStringList>

class QSerialPort;

// How a Qt SerialPort is opened where Qt SerialPort carries the serial ports: the search and the
// monitor's own port both come through here, so that neither ever writes to a held device.
namespace PortSystem {

enum class OpenOutcome {
    Opened,
    HeldHere,      // a lock of this process: another part of it has the device open
    HeldElsewhere, // another program holds it; the device was not touched beyond a look
    Failed,        // the port's error() says why
};

// Opens `port` on `node` for reading and writing, unless another program holds the device: by a
// lock file under one of `lockedNames` whose process runs, by flock() (as serial libraries do in
// exclusive mode), or by exclusive mode (TIOCEXCL), which keeps out everyone but the superuser.
// The device is looked at on a descriptor of our own before Qt opens it, so that nothing reaches
// a held device, no lock file of a running program is taken for stale, and no exclusive mode
// another program set is cleared. Once open, the port holds flock() itself.
//
// Qt SerialPort opens a device for exclusive use. A pseudo-terminal keeps that mode for as long as
// its other side stays open, even after this process dies; only the superuser could open it again.
// So a pseudo-terminal opened here is left shared, and the locks keep programs apart.
OpenOutcome openUnlessHeld(QSerialPort &port, const QString &node, const QStringList &lockedNames);

} // namespace PortSystem
