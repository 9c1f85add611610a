// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "wide_csv.h"

#include "reading_history.h"

#include <QDateTime>
#include <QIODevice>

#include <charconv>
#include <limits>
#include <vector>

namespace {

// Written in pieces of about this size, so that an export of days costs a handful of writes
// and no more memory than one piece.
constexpr qsizetype kChunkBytes = 64 * 1024;
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");

QByteArray utcTime(qint64 utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc()).toString(kTimeFormat).toLatin1() + 'Z';
}

// The offset is always written as hours and minutes, also where it is zero: the column holds
// local times, and a "Z" there would read as if it held UTC.
QByteArray localTime(qint64 utcMs, const QTimeZone &zone)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs, zone);
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    const auto twoDigits = [](int n) { return QByteArray::number(n).rightJustified(2, '0'); };
    return local.toString(kTimeFormat).toLatin1() + (offsetMinutes < 0 ? '-' : '+') + twoDigits(absolute / 60) + ':'
        + twoDigits(absolute % 60);
}

} // namespace

QByteArray WideCsv::field(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r'))
        return bytes;
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

QByteArray WideCsv::number(float value)
{
    char text[32];
    const std::to_chars_result result = std::to_chars(std::begin(text), std::end(text), value);
    return QByteArray(text, result.ptr - text);
}

bool WideCsv::write(QIODevice &out, const ReadingHistory &history, const QList<Column> &columns, qint64 fromMs,
                    qint64 toMs, const QTimeZone &localZone)
{
    QByteArray chunk = "time_utc,time_local";
    for (const Column &column : columns)
        chunk += ',' + field(column.label);
    chunk += '\n';

    struct Cursor
    {
        std::vector<HistoryPoint> points;
        std::size_t next = 0;
    };
    std::vector<Cursor> cursors;
    for (const Column &column : columns) {
        Cursor cursor;
        if (ReadingHistory::isChannel(column.channel)) {
            cursor.points = history.channel(column.channel).pointsIn(fromMs, toMs);
            std::erase_if(cursor.points, [](const HistoryPoint &point) { return point.isBreak(); });
        }
        cursors.push_back(std::move(cursor));
    }

    for (;;) {
        qint64 rowMs = std::numeric_limits<qint64>::max();
        for (const Cursor &cursor : cursors) {
            if (cursor.next < cursor.points.size())
                rowMs = std::min(rowMs, cursor.points[cursor.next].utcMs);
        }
        if (rowMs == std::numeric_limits<qint64>::max())
            break;
        chunk += utcTime(rowMs);
        chunk += ',';
        chunk += localTime(rowMs, localZone);
        // One reading per channel and row: a second reading of the same millisecond gets a row of
        // its own.
        for (Cursor &cursor : cursors) {
            chunk += ',';
            if (cursor.next < cursor.points.size() && cursor.points[cursor.next].utcMs == rowMs)
                chunk += number(cursor.points[cursor.next++].value);
        }
        chunk += '\n';
        if (chunk.size() >= kChunkBytes) {
            if (out.write(chunk) != chunk.size())
                return false;
            chunk.resize(0);
        }
    }
    return out.write(chunk) == chunk.size();
}
