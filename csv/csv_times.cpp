// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "csv_times.h"

#include <QDateTime>

#include <cstring>

namespace {

constexpr qint64 kMsPerSecond = 1000;
// When the zone cannot list its transitions, its answer is trusted for this long.
constexpr qint64 kOffsetRecheckMs = 60'000;
// Where the milliseconds are in "2026-12-13T14:03:05.123+01:00", whatever follows them.
constexpr int kMillisAt = 20;
// A stamp shorter than this has no room for three millisecond digits at kMillisAt, so put()
// refuses it rather than let putMillis() write past the text it kept.
constexpr int kShortestStamp = kMillisAt + 3;

// Rounds toward minus infinity, unlike the "/" operator: for -1 ms, a / b gives 0 with remainder
// -1, and this gives -1, so put() finds second -1 and 999 milliseconds.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b < 0) ? q - 1 : q;
}

// Writes milliseconds from 0 to 999 as exactly three digits, 7 as "007", over the ones already in
// the kept text.
void putMillis(char *at, unsigned millis)
{
    at[0] = char('0' + millis / 100);
    at[1] = char('0' + millis / 10 % 10);
    at[2] = char('0' + millis % 10);
}

} // namespace

// An invalid zone falls back to UTC.
CsvTimes::CsvTimes(const QTimeZone &zone)
    : m_zone(zone.isValid() ? zone : QTimeZone::utc())
{
}

int CsvTimes::offsetSeconds(qint64 utcMs)
{
    // The span starts empty (from the largest value until the smallest), so the first call always
    // asks the zone.
    if (utcMs >= m_offsetFrom && utcMs < m_offsetUntil)
        return m_offsetSeconds;

    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc());
    m_offsetSeconds = m_zone.offsetFromUtc(at);
    m_offsetFrom = utcMs;
    // Without transitions the zone's answer is trusted for kOffsetRecheckMs from this moment.
    m_offsetUntil = utcMs + kOffsetRecheckMs;
    if (m_zone.hasTransitions()) {
        const QTimeZone::OffsetData next = m_zone.nextTransition(at);
        m_offsetUntil = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        // Qt's previousTransition() looks strictly before the moment it is given; one millisecond
        // more lets a transition falling exactly at utcMs start the span.
        const QTimeZone::OffsetData previous = m_zone.previousTransition(at.addMSecs(1));
        if (previous.atUtc.isValid())
            m_offsetFrom = previous.atUtc.toMSecsSinceEpoch();
        // A zone whose transitions disagree with its offsets is asked for every moment rather
        // than trusted with a wrong span.
        if (m_offsetFrom > utcMs || m_offsetUntil <= utcMs) {
            // A span of one millisecond: the next call for any other moment asks the zone again.
            m_offsetFrom = utcMs;
            m_offsetUntil = utcMs + 1;
        }
    }
    return m_offsetSeconds;
}

char *CsvTimes::put(char *at, qint64 utcMs)
{
    // The texts are built again only when the second or the offset changes; otherwise only the
    // three millisecond digits of each time are written again.
    const int offset = offsetSeconds(utcMs);
    const qint64 second = floorDiv(utcMs, kMsPerSecond);
    const auto millis = unsigned(utcMs - second * kMsPerSecond);
    char *text = m_text.data();
    if (second != m_second || offset != m_secondOffset) {
        const QByteArray utc = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1();
        const QByteArray local = QDateTime::fromMSecsSinceEpoch(utcMs, m_zone).toString(Qt::ISODateWithMs).toLatin1();
        // A text too short to hold its milliseconds, or two texts too long together for m_text,
        // give two empty fields (one comma), and kNoSecond makes the next call build again.
        if (utc.size() < kShortestStamp || local.size() < kShortestStamp || utc.size() + 1 + local.size() > kRoom) {
            m_second = kNoSecond;
            *at = ',';
            return at + 1;
        }
        std::memcpy(text, utc.constData(), std::size_t(utc.size()));
        text[utc.size()] = ',';
        std::memcpy(text + utc.size() + 1, local.constData(), std::size_t(local.size()));
        m_length = int(utc.size() + 1 + local.size());
        m_utcMillisAt = kMillisAt;
        // The local milliseconds follow the UTC text and the comma: with a 24-character UTC text
        // they start at 24 + 1 + 20 = 45.
        m_localMillisAt = int(utc.size()) + 1 + kMillisAt;
        m_second = second;
        m_secondOffset = offset;
    } else {
        putMillis(text + m_utcMillisAt, millis);
        putMillis(text + m_localMillisAt, millis);
    }
    std::memcpy(at, text, std::size_t(m_length));
    return at + m_length;
}

void CsvTimes::append(QByteArray &out, qint64 utcMs)
{
    const qsizetype start = out.size();
    out.resize(start + kRoom);
    // Grows by the most put() can write, then cuts back to where it ended.
    out.resize(put(out.data() + start, utcMs) - out.constData());
}
