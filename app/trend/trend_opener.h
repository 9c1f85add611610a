// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "trend_channel.h"

#include "history/history_loader.h"
#include "history/reading_export.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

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

    // `channels` is asked for the channels to draw when the window is built. The window is a
    // top-level window owned by `owner` (the main window), and so is the opener.
    TrendOpener(ReadingHistory &history, const QString &baseName, Channels channels, QWidget *owner);
    // The window goes with the opener, and so does the reading of the record: both work on the
    // history, which may go right after the opener.
    ~TrendOpener() override;

    // Where older readings come from: `reader` reads one record file, `dayFile` names the file of
    // a local day. The day before and today are read when the window is first opened, and the
    // export reads the days it shows. Without it the trend shows this run only.
    void setRecord(HistoryLoader::FileReader reader, ReadingExport::DayFile dayFile);

    // Shows the window, building it first if need be, and brings it to the front.
    TrendWindow *open();
    // The window, once built.
    TrendWindow *window() const { return m_window; }

private:
    ReadingHistory &m_history;
    QString m_baseName;
    Channels m_channels;
    QWidget *m_owner;
    HistoryLoader::FileReader m_reader;
    ReadingExport::DayFile m_dayFile;
    QPointer<TrendWindow> m_window;
    HistoryLoader *m_loader = nullptr;
};
