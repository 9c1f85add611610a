// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QList>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

class QIODevice;
class ReadingHistory;

// The readings of some channels over a time range as a wide table: one row per reading time, one
// column per channel under its label, a cell left empty where that channel has no reading at that
// time. The columns and conventions are the record's: UTF-8 without a byte-order mark, RFC 4180
// quoting, lines ended by LF, the time in UTC and local with milliseconds, the value as the
// shortest text that reads back to the same single-precision number, with a '.' point:
//
//     time_utc,time_local,Flow,"Temp, inlet"
//     2026-12-13T13:03:05.123Z,2026-12-13T14:03:05.123+01:00,12.5,
//
// Breaks are not rows: a gap shows as times without a value.
class WideCsv
{
public:
    struct Column
    {
        int channel = 0;
        QString label;
    };

    // Writes the points of `history` from `fromMs` to `toMs`, both included, with the local time in
    // `localZone`. False when the device refuses the bytes.
    static bool write(QIODevice &out, const ReadingHistory &history, const QList<Column> &columns, qint64 fromMs,
                      qint64 toMs, const QTimeZone &localZone = QTimeZone::systemTimeZone());

    // A field quoted as RFC 4180 asks when it holds a comma, a quote or a line break.
    static QByteArray field(const QString &text);
    // The shortest text that reads back to `value`, '.' as the decimal point.
    static QByteArray number(float value);
};
