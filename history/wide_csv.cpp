// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "wide_csv.h"

#include "csv/csv_field.h"

#include <QIODevice>

namespace {

// Written in pieces of about this size, so that a table of days costs a handful of writes and no
// more memory than one piece.
constexpr qsizetype kChunkBytes = 64 * 1024;

} // namespace

// Every channel starts without a column (-1), so add() passes over any channel no column names.
// When two columns name one channel, the later column takes it and the earlier stays empty. The
// header goes into the first piece and reaches the device with it.
WideCsv::WideCsv(QIODevice &out, const QList<Column> &columns, const QTimeZone &localZone)
    : m_out(out)
    , m_times(localZone)
    , m_cells(std::size_t(columns.size()))
{
    m_columnOf.fill(-1);
    m_chunk = "time_utc,time_local";
    for (qsizetype n = 0; n < columns.size(); ++n) {
        const int channel = columns[n].channel;
        if (channel >= 1 && channel < int(m_columnOf.size()))
            m_columnOf[std::size_t(channel)] = int(n);
        m_chunk += ',';
        CsvField::appendText(m_chunk, columns[n].label.toUtf8());
    }
    m_chunk += '\n';
}

void WideCsv::add(qint64 utcMs, int channel, float value)
{
    if (channel < 1 || channel >= int(m_columnOf.size()) || m_columnOf[std::size_t(channel)] < 0)
        return;
    std::optional<float> &cell = m_cells[std::size_t(m_columnOf[std::size_t(channel)])];
    // A reading of the same moment joins the open row unless its cell is already filled. For
    // example, (1000, channel 1) and (1000, channel 2) share a row, while a second (1000, channel
    // 1) ends that row and opens a new one at the same time.
    if (m_rowMs && (*m_rowMs != utcMs || cell))
        endRow();
    m_rowMs = utcMs;
    cell = value;
}

void WideCsv::endRow()
{
    m_times.append(m_chunk, *m_rowMs);
    char number[CsvField::kNumberRoom];
    for (std::optional<float> &cell : m_cells) {
        m_chunk += ',';
        if (cell)
            m_chunk.append(number, CsvField::putNumber(number, number + CsvField::kNumberRoom, *cell) - number);
        cell.reset();
    }
    m_chunk += '\n';
    m_rowMs.reset();
    if (m_chunk.size() >= kChunkBytes) {
        // Once a write falls short, the flag stays set, and the short-circuit keeps every later
        // piece, the last one in finish() included, from being written.
        m_refused = m_refused || m_out.write(m_chunk) != m_chunk.size();
        m_chunk.resize(0);
    }
}

bool WideCsv::finish()
{
    if (m_rowMs)
        endRow();
    m_refused = m_refused || m_out.write(m_chunk) != m_chunk.size();
    m_chunk.clear();
    return !m_refused;
}
