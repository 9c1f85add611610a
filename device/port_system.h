// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>
#include <QStringList>

// What the operating system says about serial devices beyond QSerialPortInfo: the one place that
// knows Linux device names, udev's stable names, the lock files Qt SerialPort shares with other
// programs, and how to make a link. port_device.h keeps the mapping from port numbers to devices.
namespace PortSystem {

enum class DeviceKind {
    UsbAdapter, // ttyUSB, ttyACM, or anything with USB identifiers
    BuiltIn,    // a port on the machine itself (ttyS)
    Bluetooth,  // RFCOMM: opening one may block for half a minute while it calls the peer
    Other,      // pseudo-terminals, network bridges, unknown drivers
};

DeviceKind kindOf(const QString &device, bool hasUsbIdentifiers, const QString &description);

// The port number the device has without any com<N> entry: N for COM<N> on Windows, N for
// /dev/ttyS<N-1> elsewhere; 0 for any other device.
int ownPortNumber(const QString &device);

// Where udev keeps names that stay with a USB adapter across replugs; empty where there is none.
QString stableNameFolder();

// The device with every link followed, for telling whether two names reach one device; the
// name itself where it is no file (COM3); empty when a link leads nowhere.
QString canonicalDevice(const QString &path);

// False for regular files, folders and anything else that cannot be a serial line, so that no
// command is ever written into them.
bool isCharacterDevice(const QString &path);

enum class LockHolder { Nobody, ThisProcess, OtherProcess };

// Who holds the lock file Qt SerialPort takes when it opens the device (LCK..<name> in the
// system's lock folder). A lock left behind by a process that has ended holds nothing.
LockHolder lockHolder(const QString &device);
// The strongest holder among the names of one device: programs lock the name they open, which
// need not be the device node itself (a stable name, a link of their own).
LockHolder lockHolder(const QStringList &names);

// The same for a given lock file: Qt's (pid, program, host, ...), the UUCP one (the pid in ten
// characters, perhaps followed by the program's and the user's names) or the old binary one (the
// pid as an int). A lock is stale only when its process has ended: never while the pid it names
// runs, however old the file, whatever program the pid now belongs to.
LockHolder lockFileHolder(const QString &lockFilePath);

// The lock files of the device that exist, whoever left them.
QStringList lockFiles(const QString &device);

// What stands at the place of a com<N> entry.
enum class EntryKind { Nothing, SymbolicLink, Other };
EntryKind entryKind(const QString &path);

// What the symbolic link at path holds, as written, even when nothing is there.
QString linkTarget(const QString &path);

// Makes path a symbolic link to target in one step (a link already there is replaced without the
// path ever missing). Never call it for a path that is anything but a link or nothing.
bool pointLink(const QString &path, const QString &target, QString &error);

} // namespace PortSystem
