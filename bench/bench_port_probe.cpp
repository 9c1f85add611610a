// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// How long "Find instrument" takes for many ports: 32 pseudo-terminals by default, all silent but
// one, which is the slowest case (every silent port is listened to for the whole answer window).
// The search must finish within 4 s.
//
//   bench_port_probe [ports] [rounds]

#include "device/port_probe.h"

#include "pty_instrument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDefaultPorts = 32;
constexpr int kDefaultRounds = 3;
constexpr std::chrono::milliseconds kLimit{4000};
constexpr std::chrono::milliseconds kAnswerPoll{2};
constexpr QByteArrayView kName{"KVD7351"};

// Reads the positional argument at `index` (1 is the first after the program name) as a positive
// int. A missing, non-numeric, zero or negative argument gives `fallback`, so "bench_port_probe 0"
// still probes 32 ports.
int argument(const QStringList &arguments, int index, int fallback)
{
    bool ok = false;
    const int value = arguments.value(index).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int portCount = argument(app.arguments(), 1, kDefaultPorts);
    const int rounds = argument(app.arguments(), 2, kDefaultRounds);

    std::vector<std::unique_ptr<PtyInstrument>> terminals;
    QList<PortEntry> candidates;
    // One pseudo-terminal per candidate port; if any cannot be opened, the run ends with exit code
    // 1 before probing.
    for (int port = 0; port < portCount; ++port) {
        terminals.push_back(std::make_unique<PtyInstrument>());
        if (!terminals.back()->isValid()) {
            std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(terminals.back()->errorString()));
            return 1;
        }
        PortEntry entry;
        entry.device = terminals.back()->device();
        entry.listedBySystem = true;
        candidates.append(entry);
    }
    // The instrument sits in the middle of the list; the others stay silent.
    PtyInstrument &instrument = *terminals.at(std::size_t(portCount / 2));
    QTimer answering;
    // Every 2 ms, each terminal's pending input is taken, silent ones too, because take() runs
    // before the identity test in the condition. Only the instrument replies to "I?\r", with the
    // name the probe looks for.
    QObject::connect(&answering, &QTimer::timeout, [&] {
        for (const auto &terminal : terminals) {
            if (terminal->take().contains("I?\r") && terminal.get() == &instrument)
                terminal->send(kName.toByteArray() + '\r');
        }
    });
    answering.start(kAnswerPoll);

    PortProbe probe;
    QElapsedTimer clock;
    qint64 foundAfter = -1;
    // Records when the Found result arrives; the clock restarts each round, so this is the time
    // from that round's start.
    QObject::connect(&probe, &PortProbe::portFinished, [&](int, const PortProbe::Result &result) {
        if (result.finding == PortProbe::Result::Finding::Found)
            foundAfter = clock.elapsed();
    });

    int failures = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Reset per round, so a round that finds nothing prints -1 rather than the previous
        // round's time.
        foundAfter = -1;
        bool done = false;
        // Connected per round and disconnected after it, so earlier rounds' lambdas never fire
        // again.
        const auto connection = QObject::connect(&probe, &PortProbe::finished, [&] { done = true; });
        clock.start();
        probe.start(candidates, 9600, kName.toByteArray());
        // Blocks until events arrive and handles them, driving the probe and the answering timer
        // without app.exec().
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 total = clock.elapsed();
        QObject::disconnect(connection);

        int found = 0;
        int silent = 0;
        // A result left empty counts as neither found nor silent.
        for (const std::optional<PortProbe::Result> &result : probe.results()) {
            found += result && result->finding == PortProbe::Result::Finding::Found;
            silent += result && result->finding == PortProbe::Result::Finding::NoAnswer;
        }
        // A round passes only with exactly one port found, every other port NoAnswer and the total
        // within 4000 ms: with 32 ports, found 1 and silent 31.
        const bool ok = found == 1 && silent == portCount - 1 && total <= kLimit.count();
        failures += !ok;
        std::printf("round %d: %d ports, found %d after %lld ms, %d silent, search finished in %lld ms "
                    "(limit %lld ms)%s\n",
                    round, portCount, found, static_cast<long long>(foundAfter), silent,
                    static_cast<long long>(total), static_cast<long long>(kLimit.count()), ok ? "" : "  FAILED");
    }
    return failures == 0 ? 0 : 1;
}
