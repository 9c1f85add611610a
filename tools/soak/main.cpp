// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// monitor-soak: feeds the real monitor random bytes at full speed over a pseudo-terminal, and
// checks that it stays alive, keeps handling valid lines among the junk and keeps its memory flat.
//
//   monitor-soak --monitor <instrument-monitor> [--seconds 10] [--max-growth-mib 20] [--seed 1]
//
// Every second a valid identity line goes out after the junk; the monitor must answer it with a
// sample request, which shows that it is alive, not stuck, and handles the next good line.
// Resident memory is measured after a warm-up that has sent every kind of junk once, then sampled
// every second; the growth from there to the end is the figure that must stay flat.

#include "byte_flood.h"
#include "monitor_process.h"
#include "pty_instrument.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The monitor's first search tick comes 2.5 s after it starts; a sanitizer build starts slowly.
constexpr auto kFirstQueryTimeout = 20s;
// How long the monitor may take to work through what is queued before a probe and answer it.
constexpr auto kAnswerTimeout = 15s;
// How long the monitor may leave the terminal full without reading.
constexpr auto kStallTimeout = 15s;
constexpr auto kProbeInterval = 1s;
constexpr qsizetype kChunkBytes = 64 * 1024;
constexpr qsizetype kWarmUpBytes = 3 * ByteFlood::kPhaseBytes; // one of each phase

const QByteArray kIdentity = "KVD7351";

struct Figures
{
    qint64 bytes = 0;
    int probes = 0;
    Clock::duration slowestProbe{};
    qint64 startKiB = 0;
    qint64 endKiB = 0;
    qint64 peakKiB = 0;
};

void say(const QString &text)
{
    std::fprintf(stdout, "soak: %s\n", qPrintable(text));
    std::fflush(stdout);
}

int failure(const QString &why)
{
    say(QStringLiteral("FAILED: ") + why);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Feeds instrument-monitor random bytes and watches it."));
    parser.addHelpOption();
    const QCommandLineOption monitorOption(QStringLiteral("monitor"), QStringLiteral("The monitor executable."),
                                           QStringLiteral("path"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("How long to flood."),
                                           QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption growthOption(QStringLiteral("max-growth-mib"),
                                          QStringLiteral("Fail when resident memory grows more (0: only report)."),
                                          QStringLiteral("MiB"), QStringLiteral("0"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the random bytes."),
                                        QStringLiteral("number"), QStringLiteral("1"));
    parser.addOptions({monitorOption, secondsOption, growthOption, seedOption});
    parser.process(app);
    if (!parser.isSet(monitorOption)) {
        std::fprintf(stderr, "monitor-soak: --monitor is required\n");
        return 2;
    }
    const auto duration = std::chrono::milliseconds(qint64(parser.value(secondsOption).toDouble() * 1000));
    const qint64 maxGrowthKiB = parser.value(growthOption).toLongLong() * 1024;

    PtyInstrument instrument;
    if (!instrument.isValid())
        return failure(QStringLiteral("no pseudo-terminal: ") + instrument.errorString());
    MonitorProcess monitor(parser.value(monitorOption), instrument.device());
    QString error;
    if (!monitor.start(error))
        return failure(error);

    if (!instrument.waitFor("I?\r", kFirstQueryTimeout))
        return failure(monitor.isRunning() ? QStringLiteral("the monitor never sent its identify query")
                                           : QStringLiteral("the monitor ") + monitor.exitDescription());
    Figures figures;
    ByteFlood flood(parser.value(seedOption).toULongLong());

    // Sends junk up to `deadline` or `byteLimit`, with a probe every second; empty on success.
    auto floodUntil = [&](Clock::time_point deadline, qint64 byteLimit) -> QString {
        auto nextProbe = Clock::now();
        qint64 sent = 0;
        for (;;) {
            const auto now = Clock::now();
            if (now >= nextProbe || now >= deadline || sent >= byteLimit) {
                const auto probeStart = Clock::now();
                if (!instrument.sendAll('\r' + kIdentity + '\r', kStallTimeout)
                    || !instrument.waitFor("RKA\r", kAnswerTimeout)) {
                    return monitor.isRunning() ? QStringLiteral("the monitor did not answer a valid line in time")
                                               : QStringLiteral("the monitor ") + monitor.exitDescription();
                }
                figures.slowestProbe = std::max(figures.slowestProbe, Clock::now() - probeStart);
                ++figures.probes;
                figures.peakKiB = std::max(figures.peakKiB, monitor.residentKiB());
                nextProbe = Clock::now() + kProbeInterval;
                if (Clock::now() >= deadline || sent >= byteLimit)
                    return {};
            }
            const QByteArray &chunk = flood.next(kChunkBytes);
            if (!instrument.sendAll(chunk, kStallTimeout))
                return monitor.isRunning() ? QStringLiteral("the monitor stopped reading")
                                           : QStringLiteral("the monitor ") + monitor.exitDescription();
            sent += chunk.size();
            figures.bytes += chunk.size();
        }
    };

    // Caches that fill once (the glyphs of every byte value, the line buffers at their largest)
    // are full before the memory is first measured.
    if (const QString why = floodUntil(Clock::now() + kFirstQueryTimeout + duration, kWarmUpBytes); !why.isEmpty())
        return failure(QStringLiteral("during the warm-up: ") + why);
    figures.startKiB = monitor.residentKiB();
    figures.peakKiB = figures.startKiB;
    const qint64 warmUpBytes = figures.bytes;
    figures.bytes = 0;
    figures.probes = 0;

    const auto start = Clock::now();
    if (const QString why = floodUntil(start + duration, std::numeric_limits<qint64>::max()); !why.isEmpty())
        return failure(why);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.endKiB = monitor.residentKiB();
    figures.peakKiB = std::max(figures.peakKiB, figures.endKiB);

    const qint64 growthKiB = figures.endKiB - figures.startKiB;
    say(QStringLiteral("warm-up %1 MiB; flood %2 s, %3 MiB at %4 MiB/s; %5 valid lines answered, slowest in %6 ms")
            .arg(double(warmUpBytes) / (1024 * 1024), 0, 'f', 1)
            .arg(seconds, 0, 'f', 1)
            .arg(double(figures.bytes) / (1024 * 1024), 0, 'f', 1)
            .arg(double(figures.bytes) / (1024 * 1024) / seconds, 0, 'f', 1)
            .arg(figures.probes)
            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(figures.slowestProbe).count()));
    say(QStringLiteral("resident memory: %1 KiB after the warm-up, %2 KiB at the end, %3 KiB at most; growth %4 KiB")
            .arg(figures.startKiB)
            .arg(figures.endKiB)
            .arg(figures.peakKiB)
            .arg(growthKiB));
    if (!monitor.isRunning())
        return failure(QStringLiteral("the monitor ") + monitor.exitDescription());
    if (maxGrowthKiB > 0 && growthKiB > maxGrowthKiB)
        return failure(QStringLiteral("resident memory grew by %1 KiB, more than %2 KiB").arg(growthKiB).arg(maxGrowthKiB));
    say(QStringLiteral("passed"));
    return 0;
}
