// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

// Turns received characters into lines. A carriage return ends a line, line feeds are dropped
// wherever they stand, and empty lines never come out, so CR LF and LF CR both end a line once.
//
// A device that never sends a carriage return must not be able to grow the buffer without bound:
// a line longer than kMaxLineLength is discarded up to its carriage return and reported as
// overlong instead of being handed over.
class LineAssembler
{
public:
    static constexpr qsizetype kMaxLineLength = 256 * 1024;

    LineAssembler() { m_buffer.reserve(kInitialCapacity); }

    // Takes a run of characters; calls onLine(QByteArrayView) for each completed line and
    // onOverlong() for each discarded one, in the order their carriage returns arrived. A line
    // view is valid for the call only: it may point into `chars`. A partial line stays buffered
    // for the next run.
    template <typename OnLine, typename OnOverlong>
    void feed(QByteArrayView chars, OnLine &&onLine, OnOverlong &&onOverlong);

    // The characters of the line not yet ended.
    QByteArrayView pending() const { return m_buffer; }
    // The line not yet ended has grown past kMaxLineLength and is being discarded.
    bool discardingOverlong() const { return m_overlong; }

private:
    static constexpr qsizetype kInitialCapacity = 256;

    // Appends characters up to a carriage return, without their line feeds; switches to
    // discarding when the line grows too long.
    void append(const char *first, const char *last);

    QByteArray m_buffer;
    bool m_overlong = false; // discarding up to the next carriage return
};

inline void LineAssembler::append(const char *first, const char *last)
{
    while (first != last && !m_overlong) {
        const auto *lineFeed = static_cast<const char *>(std::memchr(first, '\n', std::size_t(last - first)));
        const char *runEnd = lineFeed ? lineFeed : last;
        const qsizetype run = runEnd - first;
        if (m_buffer.size() + run > kMaxLineLength) {
            m_overlong = true;
            m_buffer.resize(0);
            m_buffer.squeeze();
            m_buffer.reserve(kInitialCapacity);
            return;
        }
        m_buffer.append(first, run);
        first = lineFeed ? lineFeed + 1 : last;
    }
}

// Works a run at a time rather than a character at a time: a device that talks fast sends many
// lines per read, and most of them lie whole inside the read, where they are handed out in place
// without being copied. Only a line split across reads, or one with line feeds inside, goes
// through the buffer.
template <typename OnLine, typename OnOverlong>
void LineAssembler::feed(QByteArrayView chars, OnLine &&onLine, OnOverlong &&onOverlong)
{
    const char *at = chars.data();
    const char *const end = at + chars.size();
    while (at != end) {
        const auto *cr = static_cast<const char *>(std::memchr(at, '\r', std::size_t(end - at)));
        if (!cr) {
            append(at, end); // the rest waits for its carriage return
            return;
        }
        const char *first = at;
        const char *last = cr;
        at = cr + 1;
        if (m_buffer.isEmpty() && !m_overlong) {
            // Line feeds at either end are common (CR LF, LF CR) and cost no copy.
            while (first != last && *first == '\n')
                ++first;
            while (last != first && last[-1] == '\n')
                --last;
            if (!std::memchr(first, '\n', std::size_t(last - first))) {
                if (last - first > kMaxLineLength)
                    onOverlong();
                else if (last != first)
                    onLine(QByteArrayView(first, last - first));
                continue;
            }
        }
        append(first, last);
        if (m_overlong) {
            m_overlong = false;
            onOverlong();
        } else if (!m_buffer.isEmpty()) {
            onLine(QByteArrayView(m_buffer));
            m_buffer.resize(0); // keeps the capacity: no allocation per line
        }
    }
}
