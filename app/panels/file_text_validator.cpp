// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "file_text_validator.h"

bool FileTextValidator::fits(QStringView text)
{
    for (const QChar c : text) {
        // A code point above 0xFF lies outside the 8-bit set; an empty text fits, since the loop
        // never runs.
        if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() > 0xFF)
            return false;
    }
    return true;
}

QValidator::State FileTextValidator::validate(QString &input, int &) const
{
    // With no Intermediate state, a single unfit character refuses the whole edit, typed or
    // pasted.
    return fits(input) ? Acceptable : Invalid;
}
