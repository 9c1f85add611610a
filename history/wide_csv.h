// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "csv/csv_times.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

class QIODevice;

// Readings of some channels as a wide table: one row per reading time, one column per channel
// under its label, a cell left empty where that channel has no reading at that time. The fields
// and times are the record's (CsvField, CsvTimes), lines end in LF:
//
//     time_utc,time_local,Flow,"Temp, inlet"
//     2026-12-13T13:03:05.123Z,2026-12-13T14:03:05.123+01:00,12.5,
//
// Readings are taken one at a time and written in pieces, so a table of days costs the memory of
// one piece.
class WideCsv
{
public:
    struct Column
    {
        int channel = 0;
        QString label;
    };

    // Writes the header at once. Channels outside 1 to 8 get an empty column.
    WideCsv(QIODevice &out, const QList<Column> &columns, const QTimeZone &localZone);

    // A reading of a channel with a column; others are passed over. Readings of one moment share a
    // row, unless the row already holds one of that channel: the second gets a row of its own.
    void add(qint64 utcMs, int channel, float value);
    // Ends the table. False when the device refused any of it.
    bool finish();

private:
    void endRow();

    QIODevice &m_out;
    CsvTimes m_times;
    std::array<int, 9> m_columnOf{}; // by channel: its column, or -1
    std::vector<std::optional<float>> m_cells;
    std::optional<qint64> m_rowMs;
    QByteArray m_chunk;
    bool m_refused = false;
};
