// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What a Windows device instance id tells of a USB device: "USB\VID_0403&PID_6001\A50285BI" or
// "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000". The serial number is the last part when the device
// has one; Windows makes one up ("5&1A2B3C4D&0&2", with ampersands) when it has none.
struct UsbInstanceId
{
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    QString serialNumber;

    static UsbInstanceId parse(const QString &instanceId);
};
