// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>

#include <random>

// Spoils a share of the answer lines the way a bad cable or a busy firmware does.
class LineDamage
{
public:
    enum class Kind { None, Truncated, MissingCarriageReturn, GarbageInserted };

    LineDamage(double percent, quint32 seed);

    // Takes one line with its closing carriage return; damages it with the configured
    // probability and says how. A damaged line never reads as the intact line, not even together
    // with the line after it.
    Kind apply(QByteArray &line);

    static const char *describe(Kind kind);

private:
    double m_probability = 0.0;
    std::mt19937 m_random;
};
