// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "record_row_format.h"

#include "csv/csv_field.h"


#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 kMsPerSecond = 1000;
// 1970-01-01 as a Julian day, for QDate.
constexpr qint64 kJulianDayOfEpoch = 2'440'588;

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b < 0) ? q - 1 : q;
}

} // namespace

RecordRowFormat::RecordRowFormat(const QTimeZone &zone)
    : m_times(zone)
{
}

qint64 RecordRowFormat::localDay(qint64 utcMs)
{
    // Every row asks: within one offset and one local day the answer is the one before.
    if (utcMs >= m_dayFrom && utcMs < m_dayUntil)
        return m_day;
    const qint64 offsetMs = m_times.offsetSeconds(utcMs) * kMsPerSecond;
    m_day = floorDiv(utcMs + offsetMs, kMsPerDay);
    m_dayFrom = std::max(m_day * kMsPerDay - offsetMs, m_times.offsetFromMs());
    m_dayUntil = std::min((m_day + 1) * kMsPerDay - offsetMs, m_times.offsetUntilMs());
    return m_day;
}

QDate RecordRowFormat::dateOfDay(qint64 localDay)
{
    return QDate::fromJulianDay(localDay + kJulianDayOfEpoch);
}

char *RecordRowFormat::putTimesAndChannel(char *at, qint64 utcMs, int channel)
{
    at = m_times.put(at, utcMs);
    *at++ = ',';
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
        CsvField::appendText(cached.field, label.toUtf8());
    }
    return cached.field;
}

void RecordRowFormat::appendReading(QByteArray &out, qint64 utcMs, int channel, const QString &label, float value)
{
    // Two timestamps and a channel, and a float, each fit with room to spare. The row is written
    // straight into `out`, which keeps its capacity from batch to batch.
    constexpr qsizetype kRoomForTimesAndChannel = CsvTimes::kRoom + 16;
    constexpr qsizetype kRoomForValue = CsvField::kNumberRoom + 2;
    const QByteArray &field = labelField(channel, label);
    const qsizetype start = out.size();
    out.resize(start + kRoomForTimesAndChannel + field.size() + kRoomForValue);
    char *at = putTimesAndChannel(out.data() + start, utcMs, channel);
    std::memcpy(at, field.constData(), std::size_t(field.size()));
    at += field.size();
    *at++ = ',';
    // The shortest text that reads back to the same float, whatever the locale.
    at = CsvField::putNumber(at, at + CsvField::kNumberRoom, value);
    *at++ = ',';
    *at++ = '\n';
    out.resize(at - out.constData());
}

void RecordRowFormat::appendEvent(QByteArray &out, qint64 utcMs, const MonitorEvent &event, const QString &label,
                                  std::optional<float> value)
{
    const int channel = event.channel >= 1 && event.channel <= kChannelCount ? event.channel : 0;
    char buffer[CsvTimes::kRoom + 16];
    out.append(buffer, putTimesAndChannel(buffer, utcMs, channel) - buffer);
    CsvField::appendText(out, label.toUtf8());
    out.append(',');
    if (value && channel != 0 && std::isfinite(*value))
        out.append(buffer, CsvField::putNumber(buffer, buffer + CsvField::kNumberRoom, *value) - buffer);
    out.append(',');
    CsvField::appendText(out, event.text().toUtf8());
    out.append('\n');
}
