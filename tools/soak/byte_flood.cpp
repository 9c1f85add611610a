// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "byte_flood.h"

#include <cstring>

ByteFlood::ByteFlood(std::uint64_t seed)
    : m_random(seed)
{
}

const QByteArray &ByteFlood::next(qsizetype size)
{
    // The phase changes only at the start of a call, so a chunk never mixes phases and a phase may
    // run past kPhaseBytes by up to one chunk. The order is AnyByte, NoCarriageReturn,
    // ChannelLines, then AnyByte again.
    if (m_phaseLeft <= 0) {
        m_phase = m_phase == Phase::AnyByte            ? Phase::NoCarriageReturn
                  : m_phase == Phase::NoCarriageReturn ? Phase::ChannelLines
                                                       : Phase::AnyByte;
        m_phaseLeft = kPhaseBytes;
    }
    switch (m_phase) {
    case Phase::AnyByte:
    case Phase::NoCarriageReturn:
        m_chunk.resize(size);
        fillAnyBytes(m_chunk.data(), size, m_phase == Phase::AnyByte);
        break;
    case Phase::ChannelLines:
        fillChannelLines(size);
        break;
    }
    // The actual size is used because a ChannelLines chunk can be longer than requested.
    m_phaseLeft -= m_chunk.size();
    return m_chunk;
}

void ByteFlood::fillAnyBytes(char *at, qsizetype size, bool carriageReturns)
{
    // Each draw fills eight bytes, and the last draw copies only what is left; for example, size
    // 12 takes 8 and then 4.
    for (qsizetype i = 0; i < size; i += 8) {
        const std::uint64_t word = m_random();
        std::memcpy(at + i, &word, std::size_t(std::min<qsizetype>(8, size - i)));
    }
    if (!carriageReturns) {
        for (qsizetype i = 0; i < size; ++i) {
            // Replacing the byte rather than removing it keeps the chunk at the requested size.
            if (at[i] == '\r')
                at[i] = '\n'; // dropped by the framing: the line still never ends
        }
    }
}

void ByteFlood::fillChannelLines(qsizetype size)
{
    m_chunk.resize(0);
    // Whole lines are appended, so the chunk may exceed `size` by up to one line.
    while (m_chunk.size() < size) {
        const std::uint64_t word = m_random();
        // Different bit ranges of the same draw choose the channel digit, the form of the value
        // and the line ending.
        const int channel = int(word % 10); // C00= and C09= are no channel lines
        m_chunk += "C0" + QByteArray::number(channel) + '=';
        switch ((word >> 8) % 4) {
        case 0:
            // word >> 12 has at most 52 bits, so the value is never negative and stays below about
            // 4.5e9.
            m_chunk += QByteArray::number(double(std::int64_t(word >> 12)) / 1e6, 'g', 9);
            break;
        case 1:
            // The exponent runs from 0 to 79.
            m_chunk += "1E" + QByteArray::number(int((word >> 16) % 80)); // beyond single precision at times
            break;
        case 2:
            m_chunk += QByteArray::number(int((word >> 16) % 100000)) + " V";
            break;
        default: {
            char junk[12];
            // The junk has no carriage return, so the line ends only where the code below ends it.
            fillAnyBytes(junk, sizeof junk, false);
            m_chunk.append(junk, sizeof junk);
            break;
        }
        }
        // About one line in eight ends in "\r\n" instead of "\r".
        m_chunk += (word >> 40) % 8 == 0 ? "\r\n" : "\r";
    }
}
