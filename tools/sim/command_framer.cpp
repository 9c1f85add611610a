// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "command_framer.h"

#include <utility>

QList<QByteArray> CommandFramer::feed(QByteArrayView bytes)
{
    constexpr char kCarriageReturn = '\r';
    constexpr char kLineFeed = '\n';

    QList<QByteArray> commands;
    // A line feed is dropped even in the middle of a command, so "R\nKA\r" yields "RKA".
    for (const char c : bytes) {
        if (c == kLineFeed)
            continue;
        if (c == kCarriageReturn) {
            if (!m_pending.isEmpty())
                commands.append(std::exchange(m_pending, {}));
            continue;
        }
        // Bytes past the limit are dropped, but the carriage return still ends the command, which
        // keeps its first 64 bytes.
        if (m_pending.size() < kMaxCommandLength)
            m_pending.append(c);
    }
    return commands;
}
