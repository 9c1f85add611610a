// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "trend_opener.h"

#include "trend_window.h"

#include "history/reading_history.h"
#include "history/recorded_days.h"

#include <qcustomplot.h>

#include <QDate>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <utility>

namespace {

// How long the record took to read and draw, for finding out why a trend is slow to fill: off by
// default, on with QT_LOGGING_RULES="monitor.trend.info=true".
Q_LOGGING_CATEGORY(lcTrend, "monitor.trend", QtWarningMsg)

std::size_t historyPoints(const ReadingHistory &history)
{
    // Adds the point counts of every channel of the history, only for the log line when the record
    // has been merged.
    std::size_t points = 0;
    for (int channel = 1; channel <= ReadingHistory::kChannelCount; ++channel)
        points += history.channel(channel).pointCount();
    return points;
}

} // namespace

// Only stores what it is given; no window, loader or file is touched until the first open().
TrendOpener::TrendOpener(ReadingHistory &history, const QString &baseName, Channels channels, QWidget *owner)
    : QObject(owner)
    , m_history(history)
    , m_baseName(baseName)
    , m_channels(std::move(channels))
    , m_owner(owner)
{
}

// The window's parent is the owner, not the opener, so it has to be deleted here. The loader is
// the opener's child and goes with it as a QObject. m_window is a QPointer, so this deletes
// nothing if the window has already gone.
TrendOpener::~TrendOpener()
{
    delete m_window;
}

// All three must be set for open() to start reading the record; with any one empty the window
// shows only the history.
void TrendOpener::setRecord(HistoryLoader::FileReader reader, RecordDays days, ReadingExport::DayFile dayFile)
{
    m_reader = std::move(reader);
    m_recordDays = std::move(days);
    m_dayFile = std::move(dayFile);
}

TrendWindow *TrendOpener::open()
{
    // Building happens only while no window exists; later calls just refresh the day list and
    // bring the same window forward.
    if (!m_window) {
        QElapsedTimer sinceOpened;
        sinceOpened.start();
        // The channel list is asked for now, so it carries the labels of this moment; later
        // renames reach the window through setLabel.
        m_window = new TrendWindow(m_history, m_baseName, m_channels(), m_owner);
        if (m_reader && m_recordDays && m_dayFile) {
            m_window->setRecord(m_reader, m_dayFile);
            m_loader = new HistoryLoader(m_history, m_reader, this);
            connect(m_loader, &HistoryLoader::finished, this, &TrendOpener::onRead);
            // The window is the connection's context, so the log is dropped if the window goes
            // first. Being single-shot, only the first finished read after opening is timed.
            connect(m_loader, &HistoryLoader::finished, m_window,
                    [this, window = m_window, sinceOpened] {
                        qCInfo(lcTrend, "record read and merged %lld ms after opening; the history holds %zu points",
                               sinceOpened.elapsed(), historyPoints(m_history));
                        // The merge asked for a redraw; its end is when the user sees the older readings.
                        const auto drawn = [sinceOpened] {
                            qCInfo(lcTrend, "drawn with the record %lld ms after opening", sinceOpened.elapsed());
                        };
                        // Also single-shot: only the first replot after the merge is logged.
                        connect(window->plot(), &QCustomPlot::afterReplot, window, drawn, Qt::SingleShotConnection);
                    },
                    Qt::SingleShotConnection);
            connect(m_window, &TrendWindow::daysChosen, this, &TrendOpener::readDays);
            const QDate today = QDate::currentDate();
            // The first read covers the local day before and today.
            read({m_dayFile(today.addDays(-1)), m_dayFile(today)});
        }
        Q_EMIT windowBuilt(m_window);
    }
    // The day list is asked for again on each open, so days recorded since the window was built
    // appear in its day choice.
    if (m_recordDays)
        m_window->setRecordedDays(RecordedDays(m_recordDays())); // files may have come since
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

// The days are listed again at each choice, and only days within the chosen span that have a
// record get a file to read.
void TrendOpener::readDays(QDate first, int dayCount)
{
    const RecordedDays days(m_recordDays());
    m_window->setRecordedDays(days);
    QStringList files;
    for (const QDate day : days.within(first, dayCount))
        files.append(m_dayFile(day));
    read(files);
}

void TrendOpener::read(const QStringList &files)
{
    // Reached only after open() has made the loader, as both callers are connected there. While a
    // read runs, a newer choice replaces any earlier waiting one: choosing days A, B and C during
    // a read leaves only C to read next.
    if (m_loader->isLoading()) {
        m_waitingFiles = files;
        return;
    }
    if (m_window)
        m_window->setNote(TrendWindow::tr("Reading the record..."));
    qCInfo(lcTrend) << "reading the record:" << files;
    m_loader->load(files);
}

void TrendOpener::onRead(const QStringList &errors)
{
    // With no errors the note is cleared, which setNote turns into hiding it; otherwise every
    // error is listed after a semicolon.
    if (m_window) {
        m_window->setNote(errors.isEmpty() ? QString()
                                           : TrendWindow::tr("Part of the record could not be read: %1")
                                                 .arg(errors.join(QLatin1String("; "))));
    }
    if (m_waitingFiles) {
        // The waiting choice is taken out before read() runs, so it is read once and a choice made
        // while it reads is queued afresh.
        const QStringList files = *std::exchange(m_waitingFiles, std::nullopt);
        read(files);
    }
}
