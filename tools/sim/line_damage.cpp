// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "line_damage.h"

namespace {

// Damage draws from its own stream so that switching it on does not change the readings.
constexpr quint32 kDamageStream = 0x85ebca6bu;
constexpr int kMaxInsertedBytes = 4;

} // namespace

LineDamage::LineDamage(double percent, quint32 seed)
    : m_probability(percent / 100.0)
    , m_random(seed ^ kDamageStream)
{
}

LineDamage::Kind LineDamage::apply(QByteArray &line)
{
    if (m_probability <= 0.0 || line.size() < 2)
        return Kind::None;
    if (std::uniform_real_distribution<double>(0.0, 1.0)(m_random) >= m_probability)
        return Kind::None;

    const qsizetype textLength = line.size() - 1; // without the carriage return

    // Truncation keeps at least one character: a bare carriage return after a line that lost its
    // own would complete that line intact.
    auto kind = Kind(std::uniform_int_distribution<int>(1, 3)(m_random));
    if (kind == Kind::Truncated && textLength < 2)
        kind = Kind::GarbageInserted;

    switch (kind) {
    case Kind::Truncated: {
        const auto kept = std::uniform_int_distribution<qsizetype>(1, textLength - 1)(m_random);
        line.remove(kept, textLength - kept);
        break;
    }
    case Kind::MissingCarriageReturn:
        line.chop(1);
        break;
    case Kind::GarbageInserted: {
        // Any byte but the line ends: a carriage return would just split the line, and the monitor
        // drops line feeds, which would leave the line intact.
        QByteArray garbage;
        const int count = std::uniform_int_distribution<int>(1, kMaxInsertedBytes)(m_random);
        std::uniform_int_distribution<int> byte(0, 255);
        while (garbage.size() < count) {
            const char c = char(byte(m_random));
            if (c != '\r' && c != '\n')
                garbage.append(c);
        }
        const auto at = std::uniform_int_distribution<qsizetype>(0, textLength)(m_random);
        line.insert(at, garbage);
        break;
    }
    case Kind::None:
        break;
    }
    return kind;
}

const char *LineDamage::describe(Kind kind)
{
    switch (kind) {
    case Kind::None:
        return "";
    case Kind::Truncated:
        return "broken: truncated";
    case Kind::MissingCarriageReturn:
        return "broken: carriage return missing";
    case Kind::GarbageInserted:
        return "broken: garbage inserted";
    }
    return "";
}
