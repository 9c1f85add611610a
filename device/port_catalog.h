// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "port_entry.h"

#include <QList>
#include <QString>

#include <optional>

// The serial ports of this machine for the port list: every device the system reports and every
// com<N> entry in the settings folder, one row per device they reach. Also the rules for giving a
// device a port number of its own by making such an entry.
//
// Port numbers follow port_device.h: com<N> beside the settings file when there is one, else
// /dev/ttyS<N-1>; on Windows COM<N>, so no entry is ever needed there.
class PortCatalog
{
public:
    // What the system reports about one device (QSerialPortInfo, in plain values).
    struct SystemPort
    {
        QString device; // system location: /dev/ttyUSB0, COM4
        QString description;
        QString manufacturer;
        QString serialNumber;
        std::optional<quint16> vendorId;
        std::optional<quint16> productId;
    };

    enum class EntryOutcome {
        Created,         // the entry now points to the device
        AlreadyThere,    // it pointed there already; nothing was touched
        PointsElsewhere, // a link to another place is there; replace it only after asking
        NotALink,        // a regular file or folder has that name; it is never touched
        NotNeeded,       // the system numbers its ports itself (Windows)
        Failed,          // the folder refused the link
    };
    struct EntryResult
    {
        EntryOutcome outcome = EntryOutcome::Failed;
        QString detail; // where the link points now (PointsElsewhere), or the reason (Failed)

        // For the user: "com3 points elsewhere: /dev/ttyUSB1", ...
        QString text(const QString &entryName) const;
    };

    explicit PortCatalog(QString settingsFolder, QString stableNameFolder = PortSystem::stableNameFolder());

    const QString &settingsFolder() const { return m_settingsFolder; }

    // What the system reports right now.
    static QList<SystemPort> systemPorts();

    // Every port: numbered ones by number, then the others by name. `deviceOpenHere` is the device
    // this copy has open (in any of its names), shown as in use by this copy.
    QList<PortEntry> list(const QString &deviceOpenHere = {}) const;
    QList<PortEntry> list(const QList<SystemPort> &systemPorts, const QString &deviceOpenHere) const;

    // The smallest port number that neither an entry in the settings folder nor a listed device
    // (a built-in port reached without entry) claims.
    int firstFreeNumber(const QList<PortEntry> &entries) const;

    // Makes com<number> in the settings folder point to target (a device's linkTarget()). An
    // entry pointing elsewhere, even to nothing, is replaced only when replaceOtherTarget is set.
    EntryResult makeEntry(int number, const QString &target, bool replaceOtherTarget = false) const;

    // The ports "Find instrument" asks, in the order it asks them: com<N> entries, stable names,
    // USB adapters, anything else the system lists, then built-in ports when includeBuiltIn is set.
    // Bluetooth ports are never asked: opening one can block for half a minute.
    static QList<PortEntry> probeCandidates(const QList<PortEntry> &entries, bool includeBuiltIn);

private:
    QString entryPath(int number) const;

    QString m_settingsFolder;
    QString m_stableNameFolder;
};
