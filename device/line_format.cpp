// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "line_format.h"

#include "baud_rate.h"

#include <QString>

std::optional<LineFormat> LineFormat::forInstrument(QByteArrayView baudRate)
{
    // Blanks a hand editor leaves around the number are no part of it.
    const std::optional<qint32> rate = parseBaudRate(baudRate.trimmed());
    if (!rate)
        return std::nullopt;
    LineFormat format;
    format.baudRate = *rate;
    return format;
}

SerialError LineFormat::unreadableBaudRate(QByteArrayView baudRate)
{
    return {SerialError::InvalidSettings,
            QStringLiteral("the baud rate \"%1\" is not a whole number of 1 or more").arg(QString::fromLatin1(baudRate))};
}
