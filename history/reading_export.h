// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "history_loader.h"
#include "wide_csv.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <functional>

class QIODevice;
class ReadingHistory;

// The readings of some channels over a time range as a WideCsv, each as it was read: the record's
// day files hold every reading (the history in memory keeps only the lowest and highest of a
// busy second), so they are read for the range, and the history adds only what is newer than
// the newest reading they hold: this run's last readings not yet written, or all of this run's
// when it is not recorded.
class ReadingExport
{
public:
    // The path of the record's file of a local day.
    using DayFile = std::function<QString(QDate day)>;

    // Without a record (no reader) the export holds what the history holds.
    ReadingExport(const ReadingHistory &history, HistoryLoader::FileReader reader = {}, DayFile dayFile = {});

    // Writes the readings from `fromMs` to `toMs`, both included, with the local time (and the
    // day files) of `localZone`. False with the reason in `error` when a day file cannot be read
    // or `out` refuses the bytes; a day without a file is no fault.
    bool write(QIODevice &out, const QList<WideCsv::Column> &columns, qint64 fromMs, qint64 toMs,
               const QTimeZone &localZone, QString *error = nullptr) const;

private:
    const ReadingHistory &m_history;
    HistoryLoader::FileReader m_reader;
    DayFile m_dayFile;
};
