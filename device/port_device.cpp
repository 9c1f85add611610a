// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "port_device.h"

#include <QDir>
#include <QFileInfo>

QString PortDevice::describe() const
{
    if (target.isEmpty())
        return path;
    // The device at the end of a chain of links is the one the user must look for.
    return path + QStringLiteral(" -> ") + (node.isEmpty() ? target : node);
}

QString serialDeviceForPort(int port, const QString &settingsFolder)
{
    if (port < 1)
        return {};
#ifdef Q_OS_WIN
    Q_UNUSED(settingsFolder);
    return QStringLiteral("COM%1").arg(port);
#else
    // The entry itself counts, not what it points at: a link to an adapter that is unplugged
    // still claims the port number, so opening reports the missing device instead of quietly
    // taking a built-in port.
    const QFileInfo entry(QDir(settingsFolder).filePath(QStringLiteral("com%1").arg(port)));
    if (entry.isSymLink() || entry.exists())
        return entry.filePath();
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}

PortDevice resolvePortDevice(const QString &path)
{
    PortDevice device{path, path, {}};
#ifndef Q_OS_WIN
    const QFileInfo entry(path);
    if (entry.isSymLink()) {
        device.target = entry.symLinkTarget();
        device.node = entry.canonicalFilePath(); // empty when the chain ends nowhere
    }
#endif
    return device;
}

QString portDevicePermissionHint(const PortDevice &device)
{
#ifdef Q_OS_WIN
    // Windows answers "access denied" for a port another program holds; that is not a matter of
    // rights.
    Q_UNUSED(device);
    return {};
#else
    const QFileInfo node(device.node);
    if (!node.exists() || (node.isReadable() && node.isWritable()))
        return {};
    const QString group = node.group();
    if (group.isEmpty() || group == QLatin1String("root"))
        return QStringLiteral("Ask the administrator for read and write access to %1.").arg(device.node);
    return QStringLiteral("Add your user to the group \"%1\" that owns %2 "
                          "(sudo usermod -aG %1 $USER), then log in again.")
        .arg(group, device.node);
#endif
}
