// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "reading_export.h"

#include "reading_history.h"

#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

ReadingExport::ReadingExport(const ReadingHistory &history, HistoryLoader::FileReader reader, DayFile dayFile)
    : m_history(history)
    , m_reader(std::move(reader))
    , m_dayFile(std::move(dayFile))
{
}

bool ReadingExport::write(QIODevice &out, const QList<WideCsv::Column> &columns, qint64 fromMs, qint64 toMs,
                          const QTimeZone &localZone, QString *error) const
{
    // Indexed by channel number 1 to 8; slot 0 is unused. A slot is true when some column asks for
    // that channel.
    std::array<bool, ReadingHistory::kChannelCount + 1> exported{};
    for (const WideCsv::Column &column : columns) {
        if (ReadingHistory::isChannel(column.channel))
            exported[std::size_t(column.channel)] = true;
    }
    WideCsv table(out, columns, localZone);

    // The record first: a row is filed under its own local day, so the days of the range hold it.
    std::optional<qint64> newestRecorded;
    // The day files are read only when both a reader and a day-file function were given.
    if (m_reader && m_dayFile) {
        const HistoryLoader::RowSink take = [&](const RecordRow &row) {
            // An alarm's row carries its channel's value too, but the reading had a row of its own.
            if (!row.value || row.event || row.utcMs < fromMs || row.utcMs > toMs
                || !ReadingHistory::isChannel(row.channel))
                return;
            // The newest recorded reading is tracked across all channels, exported or not. The
            // history then fills in only after that moment.
            newestRecorded = std::max(newestRecorded.value_or(row.utcMs), row.utcMs);
            if (exported[std::size_t(row.channel)])
                table.add(row.utcMs, row.channel, *row.value);
        };
        // Days are the local days of `localZone`. For example, a range ending at 00:30 local time
        // also reads that day's file.
        const QDate last = QDateTime::fromMSecsSinceEpoch(toMs, localZone).date();
        for (QDate day = QDateTime::fromMSecsSinceEpoch(fromMs, localZone).date(); day <= last; day = day.addDays(1)) {
            const QString path = m_dayFile(day);
            if (!QFileInfo::exists(path))
                continue;
            QString reason;
            // No cancel flag is passed, so the reader runs each file to its end. One unreadable
            // day file ends the whole write with false, and table.finish() is never called.
            if (!m_reader(path, take, &reason, nullptr)) {
                if (error)
                    *error = reason;
                return false;
            }
        }
    }

    // Then what only the history holds, in time order across the channels.
    const qint64 historyFromMs = newestRecorded ? *newestRecorded + 1 : fromMs;
    struct Cursor
    {
        int channel;
        std::vector<HistoryPoint> points;
        std::size_t next = 0;
    };
    std::vector<Cursor> cursors;
    for (int channel = 1; channel <= ReadingHistory::kChannelCount; ++channel) {
        if (!exported[std::size_t(channel)] || historyFromMs > toMs)
            continue;
        Cursor cursor{channel, m_history.channel(channel).pointsIn(historyFromMs, toMs)};
        // The table takes readings only, so breaks are removed.
        std::erase_if(cursor.points, [](const HistoryPoint &point) { return point.isBreak(); });
        cursors.push_back(std::move(cursor));
    }
    // A merge across the channels: each pass writes the earliest unwritten point. The strict <
    // means that on equal times the lower channel goes first.
    for (;;) {
        Cursor *earliest = nullptr;
        for (Cursor &cursor : cursors) {
            if (cursor.next < cursor.points.size()
                && (!earliest || cursor.points[cursor.next].utcMs < earliest->points[earliest->next].utcMs))
                earliest = &cursor;
        }
        if (!earliest)
            break;
        const HistoryPoint &point = earliest->points[earliest->next++];
        table.add(point.utcMs, earliest->channel, point.value);
    }

    // When finish() fails, the reason is taken from the device.
    if (table.finish())
        return true;
    if (error)
        *error = out.errorString();
    return false;
}
