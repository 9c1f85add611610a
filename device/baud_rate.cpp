// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "baud_rate.h"

#include <limits>

std::optional<qint32> parseBaudRate(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<qint32>::max())
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt; // zero baud means "hang up" to a Unix terminal, never a speed
    return qint32(value);
}
