// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "record_reader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <array>
#include <charconv>
#include <chrono>
#include <cstring>

namespace {

constexpr qint64 kReadChunkBytes = 256 * 1024;
// A record longer than this is damaged (an unmatched quote would otherwise swallow the rest of the
// file into memory); the writer's rows are far shorter.
constexpr qsizetype kLongestRecord = 1024 * 1024;
constexpr int kColumnCount = 6;
constexpr qsizetype kDateTimeLength = 23;                     // YYYY-MM-DDTHH:MM:SS.mmm
constexpr qsizetype kUtcLength = kDateTimeLength + 1;         // ...Z
constexpr qsizetype kLocalLength = kDateTimeLength + 6;       // ...+HH:MM
constexpr qint64 kMsPerDay = 86'400'000;

struct Field
{
    const char *begin = nullptr;
    const char *end = nullptr;
    bool quoted = false;
    bool hasDoubledQuotes = false;

    qsizetype size() const { return end - begin; }
    bool isEmpty() const { return begin == end; }
    QByteArrayView view() const { return {begin, end - begin}; }
};

bool readDigits(const char *text, int count, int *value)
{
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned digit = unsigned(text[i] - '0');
        if (digit > 9)
            return false;
        result = result * 10 + int(digit);
    }
    *value = result;
    return true;
}

// "YYYY-MM-DDTHH:MM:SS.mmm" to milliseconds since 1970-01-01 on the same clock. The layout is
// fixed, so it is read by position; a calendar check turns away dates such as 02-30.
bool readDateTime(const char *text, qint64 *ms)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != '.')
        return false;
    if (!readDigits(text, 4, &year) || !readDigits(text + 5, 2, &month) || !readDigits(text + 8, 2, &day)
        || !readDigits(text + 11, 2, &hour) || !readDigits(text + 14, 2, &minute)
        || !readDigits(text + 17, 2, &second) || !readDigits(text + 20, 3, &milli))
        return false;
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                                           std::chrono::day{unsigned(day)}};
    if (!date.ok())
        return false;
    const qint64 days = std::chrono::sys_days{date}.time_since_epoch().count();
    *ms = days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * qint64(1000) + milli;
    return true;
}

bool readUtc(const Field &field, qint64 *ms)
{
    return field.size() == kUtcLength && field.begin[kDateTimeLength] == 'Z' && readDateTime(field.begin, ms);
}

// The local time must be the same moment as the UTC time: a row whose two disagree is damaged.
bool localMatches(const Field &field, qint64 utcMs)
{
    if (field.size() != kLocalLength)
        return false;
    const char *offset = field.begin + kDateTimeLength;
    int hours = 0, minutes = 0;
    qint64 localMs = 0;
    if ((offset[0] != '+' && offset[0] != '-') || offset[3] != ':' || !readDigits(offset + 1, 2, &hours)
        || !readDigits(offset + 4, 2, &minutes) || minutes > 59 || !readDateTime(field.begin, &localMs))
        return false;
    const qint64 offsetMs = (hours * 60 + minutes) * qint64(60'000) * (offset[0] == '-' ? -1 : 1);
    return localMs - offsetMs == utcMs;
}

QByteArray unquoted(const Field &field)
{
    QByteArray text = field.view().toByteArray();
    if (field.hasDoubledQuotes)
        text.replace("\"\"", "\"");
    return text;
}

class RecordParser
{
public:
    explicit RecordParser(const std::function<void(const RecordRow &)> &onRow)
        : m_onRow(onRow)
    {
    }

    // Reads the whole records in [begin, end) and returns how many bytes they took; the rest is an
    // unfinished record, unless `atEnd` says no more will come.
    qsizetype parse(const char *begin, const char *end, bool atEnd);

private:
    enum class ParsedRecord { Row, Skipped, NeedMore };
    ParsedRecord parseRecord(const char *&p, const char *end);
    bool toRow(const std::array<Field, kColumnCount> &fields);
    const QString &label(int channel, const Field &field);

    const std::function<void(const RecordRow &)> &m_onRow;
    RecordRow m_row;
    // Labels repeat row after row: the text of each channel's last one is kept and shared.
    std::array<QByteArray, 9> m_labelBytes;
    std::array<QString, 9> m_labels;
};

qsizetype RecordParser::parse(const char *begin, const char *end, bool atEnd)
{
    const char *p = begin;
    while (p < end) {
        const char *recordStart = p;
        if (parseRecord(p, end) != ParsedRecord::NeedMore)
            continue;
        p = recordStart;
        if (!atEnd && end - recordStart <= kLongestRecord)
            break; // the rest of the record is in the next chunk
        // A record that never ends: a last line cut short, or an unmatched quote. Only its first
        // line is skipped, so that an unmatched quote does not take the rows after it along.
        const void *lineEnd = std::memchr(recordStart, '\n', size_t(end - recordStart));
        p = lineEnd ? static_cast<const char *>(lineEnd) + 1 : end;
    }
    return p - begin;
}

// Reads one record (RFC 4180, LF or CR LF) from `p`, which ends up past it.
RecordParser::ParsedRecord RecordParser::parseRecord(const char *&p, const char *end)
{
    std::array<Field, kColumnCount> fields;
    int count = 0;
    bool damaged = false;
    for (;;) {
        if (p == end)
            return ParsedRecord::NeedMore;
        Field field;
        if (*p == '"') {
            field.quoted = true;
            field.begin = ++p;
            for (;;) {
                const void *quote = std::memchr(p, '"', size_t(end - p));
                if (!quote)
                    return ParsedRecord::NeedMore;
                const char *q = static_cast<const char *>(quote);
                if (q + 1 == end)
                    return ParsedRecord::NeedMore;
                if (q[1] == '"') {
                    field.hasDoubledQuotes = true;
                    p = q + 2;
                    continue;
                }
                field.end = q;
                p = q + 1;
                break;
            }
            if (p == end)
                return ParsedRecord::NeedMore;
            if (*p == '\r' && p + 1 < end && p[1] == '\n')
                ++p;
        } else {
            field.begin = p;
            while (p < end && *p != ',' && *p != '\n') {
                damaged |= *p == '"'; // a quote inside an unquoted field: not this writer's row
                ++p;
            }
            if (p == end)
                return ParsedRecord::NeedMore;
            field.end = p;
            if (*p == '\n' && field.end > field.begin && field.end[-1] == '\r')
                --field.end;
        }
        if (count < kColumnCount)
            fields[std::size_t(count)] = field;
        ++count;

        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p == '\n') {
            ++p;
            break;
        }
        // Text after a closing quote: damaged. Read on from the next line.
        const void *lineEnd = std::memchr(p, '\n', size_t(end - p));
        if (!lineEnd)
            return ParsedRecord::NeedMore;
        p = static_cast<const char *>(lineEnd) + 1;
        return ParsedRecord::Skipped;
    }
    if (damaged || count != kColumnCount || !toRow(fields))
        return ParsedRecord::Skipped;
    m_onRow(m_row);
    return ParsedRecord::Row;
}

bool RecordParser::toRow(const std::array<Field, kColumnCount> &fields)
{
    const Field &utc = fields[0];
    const Field &local = fields[1];
    const Field &channel = fields[2];
    const Field &labelField = fields[3];
    const Field &value = fields[4];
    const Field &event = fields[5];

    if (!readUtc(utc, &m_row.utcMs) || !localMatches(local, m_row.utcMs))
        return false;

    m_row.channel = 0;
    if (!channel.isEmpty()) {
        if (channel.size() != 1 || channel.begin[0] < '1' || channel.begin[0] > '8')
            return false;
        m_row.channel = channel.begin[0] - '0';
    }

    m_row.value.reset();
    if (!value.isEmpty()) {
        float number = 0;
        const auto [end, status] = std::from_chars(value.begin, value.end, number);
        if (status != std::errc{} || end != value.end)
            return false;
        m_row.value = number;
    }

    // A reading has a channel and a value and no event; an event has a text, and a value only
    // when it is about a channel (an alarm's).
    if (m_row.value ? m_row.channel == 0 : event.isEmpty())
        return false;

    m_row.event.reset();
    if (!event.isEmpty()) {
        m_row.event = MonitorEvent::fromText(QString::fromUtf8(unquoted(event)), m_row.channel);
        if (!m_row.event)
            return false;
    }
    m_row.label = label(m_row.channel, labelField);
    return true;
}

const QString &RecordParser::label(int channel, const Field &field)
{
    const auto slot = std::size_t(channel);
    const QByteArray bytes = field.hasDoubledQuotes ? unquoted(field) : QByteArray();
    const QByteArrayView text = field.hasDoubledQuotes ? QByteArrayView(bytes) : field.view();
    if (text != QByteArrayView(m_labelBytes[slot])) {
        m_labelBytes[slot] = text.toByteArray();
        m_labels[slot] = QString::fromUtf8(text);
    }
    return m_labels[slot];
}

} // namespace

bool readRecordFile(const QString &path, const std::function<void(const RecordRow &)> &onRow, QString *error,
                    const std::atomic_bool *cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }

    RecordParser parser(onRow);
    QByteArray buffer;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            if (error)
                *error = QStringLiteral("Reading %1 was cancelled").arg(QDir::toNativeSeparators(path));
            return false;
        }
        const qsizetype kept = buffer.size();
        buffer.resize(kept + kReadChunkBytes);
        const qint64 got = file.read(buffer.data() + kept, kReadChunkBytes);
        if (got < 0) {
            if (error)
                *error = QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
            return false;
        }
        buffer.resize(kept + got);
        const bool atEnd = got == 0;
        const qsizetype used = parser.parse(buffer.constData(), buffer.constData() + buffer.size(), atEnd);
        if (atEnd)
            return true;
        buffer.remove(0, used);
    }
}
