// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// Micro-benchmarks of what every received line goes through before anything is painted: framing,
// line handling and number reading, on one core, without a window.

#include "latest_state_view.h"
#include "replay_serial_component.h"

#include "acquisition/monitor.h"
#include "acquisition/value_text.h"
#include "service/alarm_watch.h"
#include "device/line_assembler.h"
#include "device/number_reader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr qsizetype kFloodLines = 100'000;

// Channel lines as the simulator's flood sends them: C01= to C08= in turn, each with a value of
// three decimals between 5 and 50, each ending in a carriage return.
QByteArray floodText(qsizetype lines)
{
    QByteArray text;
    text.reserve(lines * 12);
    for (qsizetype i = 0; i < lines; ++i) {
        const int channel = int(i % 8) + 1;
        const double value = 27.5 + 22.0 * std::sin(double(i) * 0.001 + channel);
        text += "C0" + QByteArray::number(channel) + '=' + QByteArray::number(value, 'f', 3) + '\r';
    }
    return text;
}

const QByteArray &flood()
{
    static const QByteArray text = floodText(kFloodLines);
    return text;
}

// The flood cut into reads of `readSize` bytes, wherever that falls: lines cross reads.
template <typename Read>
void forEachRead(qsizetype readSize, Read &&read)
{
    const QByteArray &text = flood();
    for (qsizetype at = 0; at < text.size(); at += readSize)
        read(QByteArrayView(text).sliced(at, qMin(readSize, text.size() - at)));
}

void framing(benchmark::State &state)
{
    const qsizetype readSize = state.range(0);
    LineAssembler assembler;
    qint64 lines = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        forEachRead(readSize, [&](QByteArrayView read) {
            assembler.feed(
                read,
                [&](QByteArrayView line) {
                    benchmark::DoNotOptimize(line.data());
                    ++lines;
                },
                [] {});
        });
        bytes += flood().size();
    }
    state.SetItemsProcessed(lines);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(framing)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

void numberReading(benchmark::State &state)
{
    std::vector<QByteArray> values;
    for (const QByteArray &line : flood().split('\r')) {
        if (!line.isEmpty())
            values.push_back(line.sliced(4)); // the value text after "C0k="
    }
    for (auto _ : state) {
        for (const QByteArray &value : values)
            benchmark::DoNotOptimize(readNumberPrefix(value));
    }
    state.SetItemsProcessed(qint64(state.iterations()) * qint64(values.size()));
}
BENCHMARK(numberReading)->Unit(benchmark::kMillisecond);

void valueText(benchmark::State &state)
{
    std::vector<float> values;
    for (const QByteArray &line : flood().split('\r')) {
        if (!line.isEmpty())
            values.push_back(float(readNumberPrefix(line.sliced(4))));
    }
    QString text;
    for (auto _ : state) {
        for (const float value : values) {
            text.resize(0);
            appendValueText(value, QLatin1Char('.'), text);
            benchmark::DoNotOptimize(text.constData());
        }
    }
    state.SetItemsProcessed(qint64(state.iterations()) * qint64(values.size()));
}
BENCHMARK(valueText)->Unit(benchmark::kMillisecond);

// The whole path of a receive notification: the link reads what waits, frames it, and each line
// goes through the line handling (status text, channel recognition, number, value text) into the
// state the window shows.
// With `alarms`, every channel has an alarm that hears every reading, with limits the flood's
// values cross again and again (5.5 to 49.5 against 10 and 45), a deadband and an on-delay: what
// alarms on all eight channels add to the path.
void linePathOf(benchmark::State &state, bool alarms)
{
    const qsizetype readSize = state.range(0);
    QTemporaryDir dir; // no settings file: the defaults
    LatestStateView view;
    auto component = std::make_unique<ReplaySerialComponent>();
    ReplaySerialComponent &port = *component;
    Monitor monitor(std::move(component), view, SettingsLocation::beside(dir.path(), QStringLiteral("bench")));
    AlarmWatch watch;
    if (alarms) {
        AlarmSettings::ChannelLimits limits{};
        for (AlarmLimits &channel : limits) {
            channel.low = 10;
            channel.high = 45;
            channel.deadband = 0.5;
            channel.delay = std::chrono::seconds(10);
        }
        watch.setLimits(limits);
        monitor.addObserver(&watch);
    }
    monitor.start();
    monitor.search().searchTick();
    port.arrive(monitor.settings().applicationName + '\r');

    qint64 bytes = 0;
    for (auto _ : state) {
        forEachRead(readSize, [&](QByteArrayView read) { port.arrive(read); });
        bytes += flood().size();
    }
    benchmark::DoNotOptimize(view.status().constData());
    state.SetItemsProcessed(qint64(state.iterations()) * kFloodLines);
    state.SetBytesProcessed(bytes);
    monitor.removeObserver(&watch);
}

void linePath(benchmark::State &state)
{
    linePathOf(state, false);
}
BENCHMARK(linePath)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

void linePathWithAlarms(benchmark::State &state)
{
    linePathOf(state, true);
}
BENCHMARK(linePathWithAlarms)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv); // the monitor's timers want one, even when they never run
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
