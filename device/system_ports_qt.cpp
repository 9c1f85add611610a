// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "port_catalog.h"

#include <QSerialPortInfo>

QList<PortCatalog::SystemPort> PortCatalog::systemPorts()
{
    QList<SystemPort> ports;
    // One entry per port Qt lists, in the order Qt lists them.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SystemPort port{info.systemLocation(), info.description(), info.manufacturer(), info.serialNumber(), {}, {}};
        // Vendor and product ids are set only when Qt reports that the port has them; otherwise
        // they keep the default they were built with.
        if (info.hasVendorIdentifier())
            port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.productId = info.productIdentifier();
        ports.append(std::move(port));
    }
    return ports;
}
