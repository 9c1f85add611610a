// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "record_row_format.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 kMsPerSecond = 1000;
// 1970-01-01 as a Julian day, for QDate.
constexpr qint64 kJulianDayOfEpoch = 2'440'588;
// When the zone cannot list its transitions, its answer is trusted for this long.
constexpr qint64 kOffsetRecheckMs = 60'000;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b < 0) ? q - 1 : q;
}

char *putDigits(char *at, unsigned value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
    return at + width;
}

// "YYYY-MM-DDTHH:MM:SS.mmm" of a count of milliseconds since 1970-01-01 on the same clock.
char *putDateTime(char *at, qint64 ms)
{
    const qint64 day = floorDiv(ms, kMsPerDay);
    const auto msOfDay = unsigned(ms - day * kMsPerDay);
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
    const int year = int(date.year());
    if (year >= 0 && year <= 9999)
        at = putDigits(at, unsigned(year), 4);
    else // far outside any wall clock; written as it is rather than wrapped into a wrong year
        at = std::to_chars(at, at + 12, year).ptr;
    *at++ = '-';
    at = putDigits(at, unsigned(date.month()), 2);
    *at++ = '-';
    at = putDigits(at, unsigned(date.day()), 2);
    *at++ = 'T';
    at = putDigits(at, msOfDay / 3'600'000, 2);
    *at++ = ':';
    at = putDigits(at, msOfDay / 60'000 % 60, 2);
    *at++ = ':';
    at = putDigits(at, msOfDay / 1000 % 60, 2);
    *at++ = '.';
    return putDigits(at, msOfDay % 1000, 3);
}

bool needsQuotes(QByteArrayView text)
{
    for (const char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

// Powers of ten that a double holds exactly.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

// The shortest text that reads back to the same float, exactly as std::to_chars writes it, found
// faster for the usual readings: from 0.01 to below 100,000 with at most six significant digits.
// - Of the decimals of up to six significant digits only one reads back to a given float
//   (FLT_DIG), and it is the nearest to the float at its number of digits. So when the nearest
//   six-digit decimal reads back, it is that one with zeros after it: the shortest text is its
//   digits without the trailing zeros. When it does not, the float needs seven digits or more.
// - The six-digit candidate is the nearest whole number to value x 10^scale, which is exact in
//   a double, and it is checked in double: from 0.004 up a decimal of up to six digits is never
//   rounded to the midpoint of two floats, so going through double reads back as the decimal does.
// - In this range fixed notation is never longer than scientific, so to_chars writes it fixed.
// Anything else goes to to_chars. tst_record_row_format compares the two.
char *putShortest(char *at, char *end, float value)
{
    const double magnitude = std::fabs(double(value));
    // Times 10 and times 100 are exact for a float: the comparisons are too.
    if (!(magnitude * 100.0 >= 1.0 && magnitude < 1e5))
        return std::to_chars(at, end, value).ptr;
    // The power of ten of the first significant digit.
    const int exponent = magnitude * 10.0 < 1.0 ? -2
        : magnitude < 1.0                       ? -1
        : magnitude < 10.0                      ? 0
        : magnitude < 100.0                     ? 1
        : magnitude < 1000.0                    ? 2
        : magnitude < 10000.0                   ? 3
                                                : 4;
    constexpr int kDigits = 6;
    int scale = kDigits - 1 - exponent; // 1 to 7
    const double whole = std::nearbyint(magnitude * kPowersOfTen[scale]);
    if (float(whole / kPowersOfTen[scale]) != float(magnitude))
        return std::to_chars(at, end, value).ptr;
    auto digits = qint64(whole);
    while (digits % 10 == 0 && digits != 0) {
        digits /= 10;
        --scale;
    }
    if (std::signbit(value))
        *at++ = '-';
    char text[8];
    char *textEnd = std::to_chars(text, text + sizeof text, digits).ptr;
    const auto length = int(textEnd - text);
    if (scale <= 0) {
        at = std::copy(text, textEnd, at);
        return std::fill_n(at, -scale, '0');
    }
    if (length > scale) {
        at = std::copy(text, textEnd - scale, at);
        *at++ = '.';
        return std::copy(textEnd - scale, textEnd, at);
    }
    *at++ = '0';
    *at++ = '.';
    at = std::fill_n(at, scale - length, '0');
    return std::copy(text, textEnd, at);
}

// A field as RFC 4180 writes it: quoted only when it holds a comma, a quote or a line break.
void appendField(QByteArray &out, QByteArrayView text)
{
    if (!needsQuotes(text)) {
        out.append(text);
        return;
    }
    out.append('"');
    for (const char c : text) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

} // namespace

RecordRowFormat::RecordRowFormat(const QTimeZone &zone)
    : m_zone(zone.isValid() ? zone : QTimeZone::utc())
{
}

int RecordRowFormat::offsetSeconds(qint64 utcMs)
{
    if (utcMs >= m_offsetFrom && utcMs < m_offsetUntil)
        return m_offsetSeconds;

    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc());
    m_offsetSeconds = m_zone.offsetFromUtc(at);
    m_offsetFrom = utcMs;
    m_offsetUntil = utcMs + kOffsetRecheckMs;
    if (m_zone.hasTransitions()) {
        const QTimeZone::OffsetData next = m_zone.nextTransition(at);
        m_offsetUntil = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        const QTimeZone::OffsetData previous = m_zone.previousTransition(at.addMSecs(1));
        if (previous.atUtc.isValid())
            m_offsetFrom = previous.atUtc.toMSecsSinceEpoch();
        // A zone whose transitions disagree with its offsets is asked for every row rather than
        // trusted with a wrong span.
        if (m_offsetFrom > utcMs || m_offsetUntil <= utcMs) {
            m_offsetFrom = utcMs;
            m_offsetUntil = utcMs + 1;
        }
    }
    return m_offsetSeconds;
}

qint64 RecordRowFormat::localDay(qint64 utcMs)
{
    // Every row asks: within one offset and one local day the answer is the one before.
    if (utcMs >= m_dayFrom && utcMs < m_dayUntil)
        return m_day;
    const qint64 offsetMs = offsetSeconds(utcMs) * kMsPerSecond;
    m_day = floorDiv(utcMs + offsetMs, kMsPerDay);
    m_dayFrom = std::max(m_day * kMsPerDay - offsetMs, m_offsetFrom);
    m_dayUntil = std::min((m_day + 1) * kMsPerDay - offsetMs, m_offsetUntil);
    return m_day;
}

QDate RecordRowFormat::dateOfDay(qint64 localDay)
{
    return QDate::fromJulianDay(localDay + kJulianDayOfEpoch);
}

char *RecordRowFormat::putTimesAndChannel(char *at, qint64 utcMs, int channel)
{
    const int offset = offsetSeconds(utcMs);
    const qint64 second = floorDiv(utcMs, kMsPerSecond);
    const auto millis = unsigned(utcMs - second * kMsPerSecond);
    char *times = m_times.data();
    if (second != m_timesSecond || offset != m_timesOffsetSeconds) {
        char *end = putDateTime(times, utcMs);
        m_utcMillisAt = int(end - times) - 3;
        *end++ = 'Z';
        *end++ = ',';
        end = putDateTime(end, utcMs + offset * kMsPerSecond);
        m_localMillisAt = int(end - times) - 3;
        // Local time always carries its offset, +00:00 included: "Z" would claim the zone is UTC.
        *end++ = offset < 0 ? '-' : '+';
        const unsigned offsetMinutes = unsigned(std::abs(offset)) / 60;
        end = putDigits(end, offsetMinutes / 60, 2);
        *end++ = ':';
        end = putDigits(end, offsetMinutes % 60, 2);
        *end++ = ',';
        m_timesLength = int(end - times);
        m_timesSecond = second;
        m_timesOffsetSeconds = offset;
    } else {
        putDigits(times + m_utcMillisAt, millis, 3);
        putDigits(times + m_localMillisAt, millis, 3);
    }
    std::memcpy(at, times, std::size_t(m_timesLength));
    at += m_timesLength;
    if (channel > 0)
        at = std::to_chars(at, at + 11, channel).ptr;
    *at++ = ',';
    return at;
}

const QByteArray &RecordRowFormat::labelField(int channel, const QString &label)
{
    EncodedLabel &cached = m_labels[std::size_t(channel)];
    if (cached.label != label) {
        cached.label = label;
        cached.field.clear();
        appendField(cached.field, label.toUtf8());
    }
    return cached.field;
}

void RecordRowFormat::appendReading(QByteArray &out, qint64 utcMs, int channel, const QString &label, float value)
{
    // Two timestamps and a channel, and a float, each fit with room to spare. The row is written
    // straight into `out`, which keeps its capacity from batch to batch.
    constexpr qsizetype kRoomForTimesAndChannel = 96;
    constexpr qsizetype kRoomForValue = 32;
    const QByteArray &field = labelField(channel, label);
    const qsizetype start = out.size();
    out.resize(start + kRoomForTimesAndChannel + field.size() + kRoomForValue);
    char *at = putTimesAndChannel(out.data() + start, utcMs, channel);
    std::memcpy(at, field.constData(), std::size_t(field.size()));
    at += field.size();
    *at++ = ',';
    // The shortest text that reads back to the same float, whatever the locale.
    at = putShortest(at, at + kRoomForValue - 3, value);
    *at++ = ',';
    *at++ = '\n';
    out.resize(at - out.constData());
}

void RecordRowFormat::appendEvent(QByteArray &out, qint64 utcMs, const MonitorEvent &event, const QString &label,
                                  std::optional<float> value)
{
    const int channel = event.channel >= 1 && event.channel <= kChannelCount ? event.channel : 0;
    char buffer[128];
    out.append(buffer, putTimesAndChannel(buffer, utcMs, channel) - buffer);
    appendField(out, label.toUtf8());
    out.append(',');
    if (value && channel != 0 && std::isfinite(*value))
        out.append(buffer, putShortest(buffer, buffer + sizeof buffer, *value) - buffer);
    out.append(',');
    appendField(out, event.text().toUtf8());
    out.append('\n');
}
