// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "trend_channel.h"

#include "history/history_loader.h"
#include "history/reading_export.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class ReadingHistory;
class TrendWindow;
class QWidget;

// Builds the trend window the first time it is asked for, starts reading the record for it then,
// and shows the same window again on later requests: neither the plot nor the record's files cost
// anything at start-up.
class TrendOpener : public QObject
{
    Q_OBJECT

public:
    using Channels = std::function<QList<TrendChannel>()>;
    using RecordDays = std::function<QList<QDate>()>;

    // `channels` is asked for the channels to draw when the window is built. The window is a
    // top-level window owned by `owner` (the main window), and so is the opener.
    TrendOpener(ReadingHistory &history, const QString &baseName, Channels channels, QWidget *owner);
    // The window goes with the opener, and so does the reading of the record: both work on the
    // history, which may go right after the opener.
    ~TrendOpener() override;

    // Where older readings come from: `reader` reads one record file, `days` lists the days that
    // have one and `dayFile` names the file of a local day. The first opening reads the day before
    // and today; the window's choice of days reads those days, and the export reads the days it
    // shows. Without it the trend shows this run only.
    void setRecord(HistoryLoader::FileReader reader, RecordDays days, ReadingExport::DayFile dayFile);

    // Shows the window, building it first if need be, and brings it to the front.
    TrendWindow *open();
    // The window, once built.
    TrendWindow *window() const { return m_window; }

Q_SIGNALS:
    // The window was built, on the first open(): what it shows beyond the history can be set now.
    void windowBuilt(TrendWindow *window);

private:
    void readDays(QDate first, int dayCount);
    void read(const QStringList &files);
    void onRead(const QStringList &errors);

    ReadingHistory &m_history;
    QString m_baseName;
    Channels m_channels;
    QWidget *m_owner;
    HistoryLoader::FileReader m_reader;
    RecordDays m_recordDays;
    ReadingExport::DayFile m_dayFile;
    QPointer<TrendWindow> m_window;
    HistoryLoader *m_loader = nullptr;
    // Files chosen while others were still being read: the latest choice only, read next.
    std::optional<QStringList> m_waitingFiles;
};
