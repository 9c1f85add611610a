// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "serial_error.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// The speed and framing of the serial line, as one value.
struct LineFormat
{
    enum class Parity { None, Even, Odd, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };
    enum class FlowControl { None, Software, Hardware };

    qint32 baudRate = 9600;
    Parity parity = Parity::None;
    int dataBits = 8; // 5 to 8
    StopBits stopBits = StopBits::One;
    FlowControl flowControl = FlowControl::None;

    // What the instrument speaks: the baud rate of the settings, 8 data bits, no parity, one stop
    // bit and no flow control. A baud rate that is not a whole number the port can take gives the
    // settings error (380) instead.
    static std::optional<LineFormat> forInstrument(QByteArrayView baudRate);
    static SerialError unreadableBaudRate(QByteArrayView baudRate);

    friend bool operator==(const LineFormat &, const LineFormat &) = default;
};
