// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "port_system.h"

#include <QList>
#include <QString>

#include <optional>

// One serial device as the port list shows it: what the system reports about it, the com<N>
// entries that reach it, and who is using it.
struct PortEntry
{
    enum class Use { Free, ThisCopy, OtherProgram };

    int number = 0;          // the port number that reaches it; 0 for none
    QList<int> otherNumbers; // further com<N> entries that reach the same device
    QString entryPath;       // "<settings folder>/com3" when a com<N> entry gives the number
    QString entryTarget;     // what that entry points to as written, even when nothing is there
    QString device;          // what the entry or the system names: /dev/ttyUSB0, COM4; empty when
                             // the entry leads nowhere
    QString stableName;      // /dev/serial/by-id/usb-...; empty when there is none
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    PortSystem::DeviceKind kind = PortSystem::DeviceKind::Other;
    Use use = Use::Free;
    bool listedBySystem = false; // reported by the system, not only reached through an entry

    // How the user knows the port: "com3", else its stable name, else the device.
    QString displayName() const
    {
        if (!entryPath.isEmpty())
            return entryPath.mid(entryPath.lastIndexOf(QLatin1Char('/')) + 1);
        return stableName.isEmpty() ? device : stableName;
    }

    // What a new com<N> entry should point to: the stable name survives renumbering on replug.
    QString linkTarget() const { return stableName.isEmpty() ? device : stableName; }

    bool operator==(const PortEntry &) const = default;
};
