// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// Figures of the record: how fast a flood of readings goes through the recorder and how many
// write() calls it costs, how long a day's file of four channels takes to read back, and how long
// the first write into that file takes when its last row was cut.
// Prints figures and asserts nothing; run it on a quiet machine.
//
//   build/bench/bench_record [--readings N] [--rate N] [--runs N] [--folder DIR]

#include "event/monitor_event.h"
#include "record/record_file_name.h"
#include "record/record_reader.h"
#include "record/recorder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kChannels = 4;
constexpr qint64 kSecondsPerDay = 86'400;
constexpr int kReadingsPerSlice = 2'000; // what the line path might hand over between two event-loop passes

// The write() calls the process made so far, from the kernel's own count; -1 where there is none.
qint64 writeCalls()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("syscw:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

double processCpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

void flood(const QString &folder, qint64 readings)
{
    const QString labels[kChannels] = {"Temperature", "Pressure, abs", "Flow", "Level"};
    const qint64 start = QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    Recorder recorder(folder, QTimeZone("Europe/Berlin"));

    const qint64 callsBefore = writeCalls();
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    qint64 slowestSliceNs = 0;
    for (qint64 n = 0; n < readings;) {
        QElapsedTimer slice;
        slice.start();
        for (int i = 0; i < kReadingsPerSlice && n < readings; ++i, ++n)
            recorder.addReading(start + n / 40, 1 + int(n % kChannels), labels[n % kChannels], float(n % 100'000) * 0.01f);
        slowestSliceNs = std::max(slowestSliceNs, slice.nsecsElapsed());
        QCoreApplication::processEvents(); // lets the hand-over timer fire, as the GUI thread would
    }
    const double feedSeconds = double(wall.nsecsElapsed()) / 1e9;
    recorder.flush();
    const double totalSeconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpuSeconds = processCpuSeconds() - cpuBefore;
    const qint64 calls = writeCalls() - callsBefore;

    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList({"*.csv"}, QDir::Files))
        bytes += file.size();

    std::printf("flood: %lld readings, %.1f MB of rows\n", static_cast<long long>(readings), double(bytes) / 1e6);
    std::printf("  through the recorder: %.0f readings/s (%.3f s, writes included; %.3f s with the final sync)\n",
                double(readings) / feedSeconds, feedSeconds, totalSeconds);
    std::printf("  CPU, all threads: %.0f ns a reading\n", cpuSeconds * 1e9 / double(readings));
    std::printf("  longest slice of %d readings on the calling thread: %.2f ms\n", kReadingsPerSlice,
                double(slowestSliceNs) / 1e6);
    if (calls >= 0)
        std::printf("  write() calls: %lld, %.6f a reading, %.0f bytes a call\n", static_cast<long long>(calls),
                    double(calls) / double(readings), calls ? double(bytes) / double(calls) : 0.0);
    else
        std::printf("  write() calls: not counted here (no /proc/self/io)\n");
}

// A steady stream at `rate` readings a second for `seconds`, fed from a 1 ms timer as a line path
// would: here the hand-over timer, not the batch size, decides when rows are written.
void steady(const QString &folder, qint64 rate, int seconds)
{
    const qint64 start = QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    Recorder recorder(folder, QTimeZone("Europe/Berlin"));
    const qint64 readings = rate * seconds;
    qint64 n = 0;

    const qint64 callsBefore = writeCalls();
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(1);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const qint64 due = std::min(readings, rate * wall.nsecsElapsed() / 1'000'000'000);
        for (; n < due; ++n)
            recorder.addReading(start + n * 1000 / rate, 1 + int(n % kChannels), QStringLiteral("Flow"), float(n) * 0.5f);
        if (n == readings)
            QCoreApplication::quit();
    });
    feeder.start();
    QCoreApplication::exec();
    const double cpuSeconds = processCpuSeconds() - cpuBefore;
    const qint64 calls = writeCalls() - callsBefore;
    recorder.flush();

    std::printf("steady: %lld readings/s for %d s\n", static_cast<long long>(rate), seconds);
    std::printf("  CPU, all threads: %.0f ns a reading\n", cpuSeconds * 1e9 / double(readings));
    if (calls >= 0)
        std::printf("  write() calls: %lld (header and batches), %.0f readings a call\n",
                    static_cast<long long>(calls), calls ? double(readings) / double(calls) : 0.0);
}

void readDay(const QString &folder, int runs)
{
    // One reading a second on each of four channels for a whole day, written by the recorder.
    const QTimeZone zone("Europe/Berlin");
    const qint64 midnight = QDateTime(QDate(2026, 12, 13), QTime(0, 0), zone).toMSecsSinceEpoch();
    {
        // Every second is new here, so each one's times are made afresh (a flood reuses them).
        QElapsedTimer writing;
        writing.start();
        Recorder recorder(folder, zone);
        const QString labels[kChannels] = {"Temperature", "Pressure, abs", "Flow", "Level"};
        for (qint64 second = 0; second < kSecondsPerDay; ++second) {
            for (int channel = 1; channel <= kChannels; ++channel)
                recorder.addReading(midnight + second * 1000 + channel, channel, labels[channel - 1],
                                    20.0f + float(second % 600) * 0.0137f * float(channel));
        }
        recorder.flush();
        std::printf("day: %lld rows of a new second every %d, written in %.1f ms, %.0f ns a row\n",
                    static_cast<long long>(kSecondsPerDay * kChannels), kChannels,
                    double(writing.nsecsElapsed()) / 1e6, double(writing.nsecsElapsed()) / double(kSecondsPerDay * kChannels));
    }
    const QString path = QDir(folder).filePath(recordFileName(QDate(2026, 12, 13)));

    std::vector<double> times;
    qint64 rows = 0;
    for (int run = 0; run < runs; ++run) {
        rows = 0;
        double sum = 0;
        QElapsedTimer timer;
        timer.start();
        readRecordFile(path, [&](const RecordRow &row) {
            ++rows;
            sum += row.value.value_or(0.0f);
        });
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (sum < 0)
            std::printf("(unexpected)\n");
    }
    std::sort(times.begin(), times.end());
    std::printf("read: %lld rows, %.1f MB: best %.1f ms, median %.1f ms over %d runs\n", static_cast<long long>(rows),
                double(QFileInfo(path).size()) / 1e6, times.front(), times[times.size() / 2], runs);

    // A crash in the middle of a row: the next start reads the whole file to find where the last
    // whole row ends, outside quotes, and cuts the rest.
    times.clear();
    for (int run = 0; run < runs; ++run) {
        QFile file(path);
        if (!file.open(QIODevice::Append) || file.write("2026-12-13T23:59:59.999Z,2026-12-14T00:59:59.999+01:00,1,\"Pressure, a") < 0) {
            std::printf("cannot cut the day file's last row\n");
            return;
        }
        file.close();
        Recorder recorder(folder, zone);
        QElapsedTimer timer;
        timer.start();
        recorder.addEvent(midnight + kSecondsPerDay * 1000 - 1, MonitorEvent::of(MonitorEvent::Kind::Started));
        recorder.onHandOverDue();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("first write after a cut row: best %.1f ms, median %.1f ms over %d runs\n", times.front(),
                times[times.size() / 2], runs);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption readingsOption("readings", "Readings in the flood.", "N", "2000000");
    const QCommandLineOption rateOption("rate", "Readings a second in the steady stream.", "N", "50000");
    const QCommandLineOption runsOption("runs", "Runs of the day-file read.", "N", "5");
    const QCommandLineOption folderOption("folder", "Write in a new folder in DIR and keep the files.", "DIR");
    parser.addOptions({readingsOption, rateOption, runsOption, folderOption});
    parser.process(app);

    bool readingsOk = false;
    bool rateOk = false;
    bool runsOk = false;
    const qint64 readings = parser.value(readingsOption).toLongLong(&readingsOk);
    const qint64 rate = parser.value(rateOption).toLongLong(&rateOk);
    const int runs = parser.value(runsOption).toInt(&runsOk);
    if (!readingsOk || readings <= 0 || !rateOk || rate <= 0 || !runsOk || runs <= 0) {
        std::fprintf(stderr, "--readings, --rate and --runs take positive whole numbers\n");
        return 2;
    }

    QTemporaryDir temporary(parser.isSet(folderOption) ? QDir(parser.value(folderOption)).filePath("bench-XXXXXX")
                                                       : QString());
    if (!temporary.isValid()) {
        std::fprintf(stderr, "cannot make a folder to write in: %s\n", qPrintable(temporary.errorString()));
        return 1;
    }
    if (parser.isSet(folderOption)) {
        temporary.setAutoRemove(false);
        std::printf("files in %s\n", qPrintable(QDir::toNativeSeparators(temporary.path())));
    }
    flood(temporary.filePath("flood"), readings);
    steady(temporary.filePath("steady"), rate, 2);
    readDay(temporary.filePath("day"), runs);
    return 0;
}
