// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>

#include <cstdint>
#include <random>

// Endless bytes for a soak, in phases that take turns every kPhaseBytes: all 256 byte values at
// random (a carriage return every 256 bytes on average); the same without any carriage return, so
// that lines grow far beyond the longest one the monitor keeps; and channel lines with random
// numbers among random junk, so that values, "???" and the status line keep changing.
class ByteFlood
{
public:
    static constexpr qsizetype kPhaseBytes = 1024 * 1024;

    explicit ByteFlood(std::uint64_t seed);

    // The next `size` bytes; the buffer is reused.
    const QByteArray &next(qsizetype size);

private:
    enum class Phase { AnyByte, NoCarriageReturn, ChannelLines };

    void fillAnyBytes(char *at, qsizetype size, bool carriageReturns);
    void fillChannelLines(qsizetype size);

    std::mt19937_64 m_random;
    QByteArray m_chunk;
    Phase m_phase = Phase::AnyByte;
    qsizetype m_phaseLeft = kPhaseBytes;
};
