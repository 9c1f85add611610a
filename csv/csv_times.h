// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QTimeZone>

#include <array>
#include <limits>

// The two time columns of the monitor's CSV for a moment, UTC and local time to the millisecond,
// ISO 8601 as QDateTime writes it:
//
//     2026-12-13T13:03:05.123Z,2026-12-13T14:03:05.123+01:00
//
// The local time always carries its offset, "+00:00" included: a "Z" there would claim the zone
// is UTC. Made for floods: the zone is asked again only when a moment leaves the offset in force,
// and the texts of the last second written are kept, so that in a flood, where every row of a
// second differs from the one before in its milliseconds at most, only those are written again.
class CsvTimes
{
public:
    // Room put() needs at most.
    static constexpr qsizetype kRoom = 72;

    explicit CsvTimes(const QTimeZone &zone);

    // Writes "<utc>,<local>" at `at` and returns where it ends. A moment outside the years 0 to
    // 9999, which ISO 8601 cannot write, leaves both empty.
    char *put(char *at, qint64 utcMs);
    void append(QByteArray &out, qint64 utcMs);

    // The local offset at `utcMs`, in seconds east of UTC, and the span of UTC milliseconds in
    // which it holds: from offsetFromMs() (included) to offsetUntilMs() (excluded).
    int offsetSeconds(qint64 utcMs);
    qint64 offsetFromMs() const { return m_offsetFrom; }
    qint64 offsetUntilMs() const { return m_offsetUntil; }

private:
    QTimeZone m_zone;
    qint64 m_offsetFrom = std::numeric_limits<qint64>::max();
    qint64 m_offsetUntil = std::numeric_limits<qint64>::min();
    int m_offsetSeconds = 0;

    static constexpr qint64 kNoSecond = std::numeric_limits<qint64>::min();
    qint64 m_second = kNoSecond; // UTC seconds since 1970 of the texts kept
    int m_secondOffset = 0;
    std::array<char, kRoom> m_text{};
    int m_length = 0;
    int m_utcMillisAt = 0; // where the milliseconds of each time are in m_text
    int m_localMillisAt = 0;
};
