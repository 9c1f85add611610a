// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>

// Where the serial device of a port number lives, and what stands in the way of opening it. This
// is the one place that knows how port numbers map to devices on each system.
//
// Port n is "COMn" on Windows. On Unix it is the entry "com<n>" in the settings folder when there is
// one (a link to /dev/ttyUSB0 or /dev/serial/by-id/..., or a device node), else /dev/ttyS<n-1>: a
// USB adapter gets a stable port number by linking it in, without touching the settings file.
struct PortDevice
{
    QString path;   // what the port number names: "COM3", "/dev/ttyS2" or "<settings folder>/com3"
    QString node;   // what to open: path with every link followed; empty when a link leads nowhere
    QString target; // where the link at path points, even when nothing is there; empty for no link

    // The path, and where it leads when it is a link: for messages.
    QString describe() const;
};

// The path of the device for a port number of 1 or more; empty for any other number.
QString serialDeviceForPort(int port, const QString &settingsFolder);

// Follows the links at a path from serialDeviceForPort. The port is opened by the node, never by
// the link: Qt names its lock file after the path it opens, and two copies reaching one device
// through different names must meet at the same lock.
PortDevice resolvePortDevice(const QString &path);

// Empty when the current user may read and write the device; otherwise what to do about it.
QString portDevicePermissionHint(const PortDevice &device);
