// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// Figures of the trend's history and window: the cost of a reading in a flood with the trend open,
// the memory it holds, and the time to read two days of record into the history. It prints; it
// asserts nothing. Run it on the offscreen platform: QT_QPA_PLATFORM=offscreen bench_trend

#include "app/trend/trend_window.h"
#include "history/history_loader.h"
#include "history/reading_history.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kChannels = 4;
constexpr qint64 kDayMs = 24 * 3600 * 1000;

// The resident set in MB, as the kernel counts it; -1 where it cannot be read.
double residentMb(const char *field = "VmRSS:")
{
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith(field))
                return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
#else
    Q_UNUSED(field);
#endif
    return -1.0;
}

QList<TrendChannel> channels()
{
    return {{1, QStringLiteral("Flow"), QColor(255, 0, 0)},
            {2, QStringLiteral("Temp"), QColor(0, 255, 255)},
            {3, QStringLiteral("Level"), QColor(255, 255, 0)},
            {4, QStringLiteral("Pressure"), QColor(0, 255, 0)}};
}

float wave(qint64 i)
{
    return float(20.0 + 10.0 * std::sin(double(i) / 5000.0));
}

// A million readings, a millisecond apart in their time stamps, taken by the history with the trend
// open and drawing as its pacer allows. They arrive at 100,000 a second of wall clock, about the
// pace of the line path under a pseudo-terminal flood, so the flood lasts ten seconds and the trend
// redraws as it would.
void flood()
{
    constexpr int kReadings = 1'000'000;
    constexpr int kBatch = 1'000;
    constexpr qint64 kBatchNs = 10'000'000; // 100,000 readings a second
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    ReadingHistory history(start);
    TrendWindow window(history, QStringLiteral("bench"), channels());
    window.show();
    QCoreApplication::processEvents();
    window.refresh();
    window.plot()->replot(); // the first draw loads fonts and lays out the axes: not the flood's
    std::vector<qint64> drawNs;
    QElapsedTimer drawTimer;
    QObject::connect(window.plot(), &QCustomPlot::beforeReplot, [&drawTimer] { drawTimer.start(); });
    QObject::connect(window.plot(), &QCustomPlot::afterReplot, [&] { drawNs.push_back(drawTimer.nsecsElapsed()); });
    qint64 longestTurnNs = 0; // the longest the event loop was busy in one go: what a click may wait

    std::printf("flood with the trend open: %d readings, 1 ms apart, over %d channels\n", kReadings, kChannels);
    std::printf("  %10s %12s %14s\n", "readings", "RSS MB", "history points");
    QElapsedTimer total;
    total.start();
    qint64 appendNs = 0;
    QElapsedTimer batch;
    for (int i = 0; i < kReadings; i += kBatch) {
        batch.start();
        for (int j = i; j < i + kBatch; ++j)
            history.append(j % kChannels + 1, start + j, wave(j));
        appendNs += batch.nsecsElapsed();
        do {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(); // the pacer's timer and the queued replots
            longestTurnNs = std::max(longestTurnNs, turn.nsecsElapsed());
        } while (total.nsecsElapsed() < qint64(i / kBatch + 1) * kBatchNs);
        if ((i + kBatch) % 200'000 == 0) {
            std::size_t points = 0;
            for (int n = 1; n <= kChannels; ++n)
                points += history.channel(n).pointCount();
            std::printf("  %10d %12.1f %14zu\n", i + kBatch, residentMb(), points);
        }
    }
    std::sort(drawNs.begin(), drawNs.end());
    std::printf("  append: %.0f ns a reading (history and pacer); %zu draws in %.1f s, median %.1f ms, longest %.1f ms;\n"
                "  the longest turn of the event loop: %.1f ms\n",
                double(appendNs) / kReadings, drawNs.size(), double(total.nsecsElapsed()) / 1e9,
                drawNs.empty() ? 0.0 : double(drawNs[drawNs.size() / 2]) / 1e6,
                drawNs.empty() ? 0.0 : double(drawNs.back()) / 1e6, double(longestTurnNs) / 1e6);
    std::printf("  peak RSS of the process so far: %.1f MB\n", residentMb("VmHWM:"));
}

// Two days of 86,400 readings a day per channel for four channels, handed over by a reader as the
// record's reader would, then merged and drawn over 24 hours. Parsing the files is the record
// reader's share and is not in this figure.
void loadTwoDays()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 dayStart = now - now % kDayMs;
    QTemporaryDir dir;
    const QStringList files{dir.filePath(QStringLiteral("yesterday.csv")), dir.filePath(QStringLiteral("today.csv"))};
    for (const QString &path : files)
        QFile(path).open(QIODevice::WriteOnly);

    const auto reader = [&files, dayStart](const QString &path, const HistoryLoader::RowSink &onRow, QString *,
                                           const std::atomic_bool *cancel) {
        const qint64 from = path == files.first() ? dayStart - kDayMs : dayStart;
        RecordRow row;
        for (qint64 s = 0; s < 86'400 && !*cancel; ++s) {
            for (int n = 1; n <= kChannels; ++n) {
                row.utcMs = from + s * 1000 + n;
                row.channel = n;
                row.value = wave(s);
                onRow(row);
            }
        }
        return true;
    };

    ReadingHistory history(dayStart + kDayMs);
    const double rssBefore = residentMb();
    QElapsedTimer timer;
    timer.start();
    TrendWindow window(history, QStringLiteral("bench"), channels());
    HistoryLoader loader(history, reader);
    QSignalSpy finished(&loader, &HistoryLoader::finished);
    loader.load(files);
    window.setSpan(TrendWindow::Span::Day);
    window.show();
    const qint64 shownNs = timer.nsecsElapsed();
    finished.wait(60'000);
    const qint64 loadedNs = timer.nsecsElapsed();
    window.refresh();
    window.plot()->replot();
    const qint64 drawnNs = timer.nsecsElapsed();
    std::size_t points = 0;
    for (int n = 1; n <= kChannels; ++n)
        points += history.channel(n).pointCount();

    std::printf("opening the trend on two days of record (2 x 86,400 readings x %d channels = %d rows)\n", kChannels,
                2 * 86'400 * kChannels);
    std::printf("  window shown: %.0f ms; rows read and merged: %.0f ms; 24 h drawn: %.0f ms\n", shownNs / 1e6,
                loadedNs / 1e6, drawnNs / 1e6);
    std::printf("  history points: %zu; RSS grew by %.1f MB\n", points, residentMb() - rssBefore);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    loadTwoDays();
    flood();
    return 0;
}
