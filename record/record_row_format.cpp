#include "record_row_format.h"

#include <QDateTime>

#include <charconv>
#include <chrono>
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
    return floorDiv(utcMs + offsetSeconds(utcMs) * kMsPerSecond, kMsPerDay);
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
    // The shortest text that reads back to the same float; to_chars never looks at the locale.
    at = std::to_chars(at, at + kRoomForValue - 3, value).ptr;
    *at++ = ',';
    *at++ = '\n';
    out.resize(at - out.constData());
}

void RecordRowFormat::appendEvent(QByteArray &out, qint64 utcMs, const QString &event, int channel,
                                  const QString &label)
{
    char buffer[128];
    out.append(buffer, putTimesAndChannel(buffer, utcMs, channel) - buffer);
    appendField(out, label.toUtf8());
    out.append(",,");
    appendField(out, event.toUtf8());
    out.append('\n');
}
