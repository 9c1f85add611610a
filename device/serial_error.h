// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>

// What went wrong on the serial port. The numbers are the ones the status line shows; 8002 and
// 8005 have texts of their own there, every other number is shown as it is.
struct SerialError
{
    enum Number : int {
        None = 0,
        InvalidSettings = 380,       // the baud rate of the settings cannot be read
        InvalidPortNumber = 8002,    // a port number below 1, or no such device
        PortAlreadyOpen = 8005,      // the device is open in another program, or locked by one
        PermissionDenied = 8010,     // the user may not open the device
        OpenFailed = 8012,           // any other reason the device would not open
        SettingsRejected = 8015,     // the device refused the baud rate or the line format
        PortNotOpen = 8018,          // an operation that needs an open port
        ReadFailed = 8020,           // the open device failed while reading: pulled out, hung up
        WriteFailed = 8021,          // the open device failed while writing
        DeviceNotReading = 8022,     // the device takes nothing of what waits for it: output dropped
    };

    int number = None;
    QString detail; // the system's own words and the device path, for the status line's tooltip

    explicit operator bool() const { return number != None; }
};
