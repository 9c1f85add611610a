// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "raw_terminal.h"
#include "sim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Generous, for a loaded machine: only a fault makes a test wait this long.
constexpr auto kStartTimeout = 10s;
// Bounds the wait for one answer after a command; answerWaitsForDelay adds the configured delay on
// top of it, so a slow machine still gets the full window.
constexpr auto kAnswerTimeout = 5s;
// Long enough for bytes already written by the simulator to come through.
constexpr auto kQuietPeriod = 300ms;

// Eight channel lines make one reading. sample(), the flood check and the push check all count in
// steps of this, and the channel pattern below accepts only the digits 1 to 8.
constexpr int kChannelCount = 8;

// QTRY_* of Qt 6.4 takes its timeout as a number of milliseconds.
constexpr int milliseconds(std::chrono::milliseconds duration)
{
    // Truncates to whole milliseconds. Every duration passed here is a whole number of
    // milliseconds, so 10s becomes 10000 and nothing is lost.
    return int(duration.count());
}

// "C0k=<number><unit>" split into channel and value; channel 0 when the line is no channel line.
struct ChannelReading
{
    // 0 marks a line that did not match, since a real channel is always 1 to 8.
    int channel = 0;
    double value = 0.0;
    // Everything after the number, leading space included, so " mA" compares against the option
    // exactly as it was passed.
    QByteArray unit;
};

// Matches only the upper-case prefix "C0", and the number must have a decimal point. "C01=5"
// therefore gives channel 0. Callers that get lower-case output rewrite the prefix first.
ChannelReading parseChannelLine(const QByteArray &line)
{
    // Static, so the pattern is compiled once for all calls. Example: "C03=-12.50 mA" gives
    // channel 3, value -12.5 and unit " mA".
    static const QRegularExpression pattern(QStringLiteral("^C0([1-8])=(-?\\d+\\.\\d+)(.*)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(line));
    if (!match.hasMatch())
        return {};
    // The Latin-1 round trip maps each byte to one character and back, so the unit bytes come out
    // as they went in.
    return {match.captured(1).toInt(), match.captured(2).toDouble(), match.captured(3).toLatin1()};
}

// One sample request's readings, indexed by channel - 1; empty when the answer was not eight
// channel lines in order.
QList<double> sample(RawTerminal &port)
{
    // A failed write returns the same empty list as a bad answer; callers tell success only by the
    // size.
    if (!port.write("RKA\r"))
        return {};
    // May return fewer than eight lines if the timeout runs out first; the size check at the end
    // catches that.
    const QList<QByteArray> lines = port.readLines(kChannelCount, kAnswerTimeout);
    QList<double> values;
    for (const QByteArray &line : lines) {
        const ChannelReading reading = parseChannelLine(line);
        // Line i must be channel i + 1. A repeat, a gap or a non-channel line ends it. Example:
        // C01, C02, C04 fails on the third line, where 3 is expected but 4 is found.
        if (reading.channel != values.size() + 1)
            return {};
        values.append(reading.value);
    }
    // Rejects a short answer that parsed cleanly but stopped before channel 8.
    return values.size() == kChannelCount ? values : QList<double>{};
}

QStringList quietly(QStringList arguments)
{
    // Takes the list by value, so the caller's list stays unchanged; the flag goes on the copy
    // that is returned.
    return arguments << QStringLiteral("--quiet");
}

// More than a pseudo-terminal holds between a writer and a reader that does not read (its buffers
// and the line discipline's, about 70 KiB on Linux).
constexpr qint64 kPseudoTerminalHolds = 128 * 1024;

// Writes for as long as the device takes more: until all is taken, or until it has taken nothing
// for a while. The terminal passes what it holds on in steps, so one refusal is not the end of it.
struct WriteOutcome
{
    // Total bytes accepted so far; it is also the offset where the next write starts.
    qint64 taken = 0;
    // True only when the loop stopped on five zero-byte writes in a row. It stays false when
    // everything was taken or the rounds ran out.
    bool refused = false;
};
WriteOutcome writeUntilRefused(RawTerminal &port, QByteArrayView bytes)
{
    // Rounds after the first wait this long. Five refusals in a row therefore span at least four
    // pauses, about 80 ms with nothing taken.
    constexpr auto kPause = 20ms;
    constexpr int kRefusalsInARow = 5;
    // Caps the whole attempt at about 500 pauses, roughly ten seconds, even when the terminal
    // keeps taking a trickle.
    constexpr int kRounds = 500;
    WriteOutcome outcome;
    int refusals = 0;
    // Stops on the first of three conditions: rounds used up, all bytes taken, or enough refusals
    // in a row.
    for (int round = 0; round < kRounds && outcome.taken < bytes.size() && refusals < kRefusalsInARow; ++round) {
        if (round > 0)
            QTest::qWait(milliseconds(kPause));
        // Slicing at the running total resumes right after the last byte the terminal accepted, so
        // nothing is sent twice.
        const qint64 taken = port.writeWhatFits(bytes.sliced(outcome.taken));
        // Any progress resets the counter, so only consecutive refusals end the loop.
        refusals = taken == 0 ? refusals + 1 : 0;
        outcome.taken += taken;
    }
    outcome.refused = refusals == kRefusalsInARow;
    return outcome;
}

} // namespace

// Each slot starts its own SimProcess and opens the newest device it reports, so no simulator
// state carries from one test to the next. The _data slots feed rows to the slot of the same name.
class TestInstrumentSim : public QObject
{
    Q_OBJECT

private slots:
    void answersIdentifyQuery_data();
    void answersIdentifyQuery();
    void answersSampleRequestWithEightChannels_data();
    void answersSampleRequestWithEightChannels();
    void channelResetZeroesThatChannelOnly_data();
    void channelResetZeroesThatChannelOnly();
    void sameSeedGivesSameReadings();
    void answerWaitsForDelay();
    void withheldOrDamagedAnswerNeverReadsIntact_data();
    void withheldOrDamagedAnswerNeverReadsIntact();
    void deviceCanBeReopenedAndIdlesWhileClosed();
    void answerToClosedDeviceIsNotHeardByNextReader();
    void replugPointsLinkToNewDeviceThatAnswers();
    void linkReplacesOldLinkAndGoesOnExit();
    void refusesToReplaceFileWithLink();
    void floodCyclesChannelsAndReportsSummary_data();
    void floodCyclesChannelsAndReportsSummary();
    void writesWaitWhileTheDeviceNeverReads_data();
    void writesWaitWhileTheDeviceNeverReads();
    void spamRepeatsTheNameWhileWritesWait();
    void linkGoesAwayAndComesBackToTheSameDevice();
    void pushesCountedReadingsOnlyWhileTheDeviceIsOpen();
    void contradictoryOptionsAreRefused_data();
    void contradictoryOptionsAreRefused();
};

void TestInstrumentSim::answersIdentifyQuery_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("expected");

    // With no --name option, the expected default answer is KVD7351.
    QTest::newRow("default name") << QStringList{} << QByteArray("I?\r") << QByteArray("KVD7351");
    QTest::newRow("name option") << QStringList{"--name", "XR-9"} << QByteArray("I?\r") << QByteArray("XR-9");
    QTest::newRow("lower case") << QStringList{"--lowercase"} << QByteArray("I?\r") << QByteArray("kvd7351");
    // Line feeds are scattered through the query and even sit after its carriage return; the
    // simulator must drop them and still see "I?".
    QTest::newRow("line feeds are ignored") << QStringList{} << QByteArray("\nI\n?\r\n") << QByteArray("KVD7351");
    // Only "I" is sent here; the test body checks for silence and then sends the rest.
    QTest::newRow("query split across writes") << QStringList{} << QByteArray("I") << QByteArray("KVD7351");
}

void TestInstrumentSim::answersIdentifyQuery()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, expected);

    SimProcess sim(arguments);
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    RawTerminal port(sim.devices().constLast());
    QVERIFY2(port.isOpen(), qPrintable(port.errorString()));

    QVERIFY(port.write(query));
    // Only the split row lacks a terminator; every other row ends in "\r" or "\r\n" and is read
    // straight away.
    if (!query.endsWith("\r\n") && !query.endsWith('\r')) {
        // The rest of the command comes later; nothing may be answered before its carriage return.
        QCOMPARE(port.readUntilQuiet(kQuietPeriod), QByteArray());
        QVERIFY(port.write("?\r"));
    }
    // The expected value carries no carriage return, so readLine hands back the line without its
    // ending.
    QCOMPARE(port.readLine(kAnswerTimeout), std::optional<QByteArray>(expected));
}

void TestInstrumentSim::answersSampleRequestWithEightChannels_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("unit");

    QTest::newRow("plain numbers") << QStringList{} << QByteArray("C0") << QByteArray();
    // The unit is passed with its leading space, and the space must come back unchanged.
    QTest::newRow("unit appended") << QStringList{"--units", " mA"} << QByteArray("C0") << QByteArray(" mA");
    // Lower case applies to the unit as well: "V" comes back as "v", and the prefix is "c0".
    QTest::newRow("lower case") << QStringList{"--lowercase", "--units", "V"} << QByteArray("c0") << QByteArray("v");
}

void TestInstrumentSim::answersSampleRequestWithEightChannels()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, unit);

    SimProcess sim(arguments);
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    RawTerminal port(sim.devices().constLast());
    QVERIFY2(port.isOpen(), qPrintable(port.errorString()));

    QVERIFY(port.write("RKA\r"));
    const QList<QByteArray> lines = port.readLines(kChannelCount, kAnswerTimeout);
    QCOMPARE(lines.size(), kChannelCount);
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        const QByteArray &line = lines.at(channel - 1);
        // Checks the case of the prefix before it is rewritten below.
        QVERIFY2(line.startsWith(prefix), line.constData());
        // Replaces the first two bytes with "C0" so parseChannelLine, which only matches upper
        // case, can read lower-case lines. The unit is kept as it was sent.
        const ChannelReading reading = parseChannelLine("C0" + line.mid(2));
        QCOMPARE(reading.channel, channel);
        QCOMPARE(reading.unit, unit);
    }
    // Exactly eight lines: anything more arriving within the quiet period fails the test.
    QCOMPARE(port.readUntilQuiet(kQuietPeriod), QByteArray());
}

void TestInstrumentSim::channelResetZeroesThatChannelOnly_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("zeroedChannel"); // 0: none

    QTest::newRow("channel 1") << QByteArray("C01=0\r") << 1;
    QTest::newRow("channel 4") << QByteArray("C04=0\r") << 4;
    // Per these rows, only channels 1 to 4 take a reset; "C05=0" must leave every channel where it
    // was.
    QTest::newRow("channel 5 cannot be reset") << QByteArray("C05=0\r") << 0;
    QTest::newRow("reset needs the value 0") << QByteArray("C02=1\r") << 0;
}

void TestInstrumentSim::channelResetZeroesThatChannelOnly()
{
    QFETCH(QByteArray, command);
    QFETCH(int, zeroedChannel);

    // Channels never come near zero by themselves, and one reading moves a reset channel by far
    // less than a unit.
    constexpr double kFarFromZero = 2.0;
    // Serves as both the bound for a zeroed channel and the largest drift allowed for any other
    // channel.
    constexpr double kNearZero = 1.0;

    SimProcess sim(quietly({}));
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    RawTerminal port(sim.devices().constLast());
    QVERIFY2(port.isOpen(), qPrintable(port.errorString()));

    // This first reading also checks the precondition that no channel starts near zero.
    const QList<double> before = sample(port);
    QCOMPARE(before.size(), kChannelCount);
    for (const double value : before)
        QVERIFY(std::abs(value) > kFarFromZero);

    // The reset is not read on its own. Any reply line would come before the reading, break the
    // 1-to-8 order and make sample() return empty.
    QVERIFY(port.write(command));
    const QList<double> after = sample(port);
    QCOMPARE(after.size(), kChannelCount);
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        const double value = after.at(channel - 1);
        // Example for the "channel 4" row: after[3] must be under 1.0 in magnitude, and each other
        // channel within 1.0 of its earlier value.
        if (channel == zeroedChannel)
            QVERIFY2(std::abs(value) < kNearZero, qPrintable(QString::number(value)));
        else
            QVERIFY2(std::abs(value - before.at(channel - 1)) < kNearZero, qPrintable(QString::number(value)));
    }
}

void TestInstrumentSim::sameSeedGivesSameReadings()
{
    // Returns an empty list when no device appears. Two requests give 16 values, so the comparison
    // covers a sequence of readings, not just the first.
    auto readingsFor = [](const QString &seed) {
        SimProcess sim(quietly({"--seed", seed}));
        if (!sim.waitForDevices(1, kStartTimeout))
            return QList<double>{};
        RawTerminal port(sim.devices().constLast());
        QList<double> values = sample(port);
        values += sample(port);
        return values;
    };

    const QList<double> first = readingsFor(QStringLiteral("7"));
    QCOMPARE(first.size(), 2 * kChannelCount);
    QCOMPARE(readingsFor(QStringLiteral("7")), first);
    // A different seed must differ in at least one of the 16 values.
    QVERIFY(readingsFor(QStringLiteral("8")) != first);
}

void TestInstrumentSim::answerWaitsForDelay()
{
    constexpr auto kDelay = 400ms;

    // The option gets the raw count of kDelay, here "400".
    SimProcess sim({"--delay", QString::number(kDelay.count())});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    RawTerminal port(sim.devices().constLast());
    QVERIFY2(port.isOpen(), qPrintable(port.errorString()));

    QElapsedTimer clock;
    clock.start();
    QVERIFY(port.write("I?\r"));
    // The timeout is widened by the delay, so the answer window is never eaten by the wait being
    // tested.
    QCOMPARE(port.readLine(kAnswerTimeout + kDelay), std::optional<QByteArray>("KVD7351"));
    // The clock starts before the write, so the elapsed time covers the whole round trip and must
    // be at least 400.
    QCOMPARE_GE(clock.elapsed(), kDelay.count());
}

void TestInstrumentSim::withheldOrDamagedAnswerNeverReadsIntact_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("logMarker"); // one per handled query
    // A marker that appears in the simulator's error output once for each handled query.
    QTest::addColumn<bool>("expectBytes");

    // Silent: each query is logged as received ("<- I?"), and nothing is sent back.
    QTest::newRow("silent") << QStringList{"--silent"} << QByteArray("<- I?") << false;
    // Broken at 100: every answer line is damaged, and each line sent is logged with "-> ".
    QTest::newRow("every line broken") << QStringList{"--broken", "100"} << QByteArray("-> ") << true;
}

void TestInstrumentSim::withheldOrDamagedAnswerNeverReadsIntact()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, logMarker);
    QFETCH(bool, expectBytes);
    constexpr int kQueries = 12;

    SimProcess sim(arguments);
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    RawTerminal port(sim.devices().constLast());
    QVERIFY2(port.isOpen(), qPrintable(port.errorString()));

    // Twelve queries go in a single write, so the simulator must split them itself.
    QVERIFY(port.write(QByteArray("I?\r").repeated(kQueries)));
    // The log line is written together with the answer, so once it shows, any answer is on its way.
    QTRY_COMPARE_WITH_TIMEOUT(sim.errorOutput().count(logMarker), kQueries, milliseconds(kAnswerTimeout));
    const QByteArray received = port.readUntilQuiet(kQuietPeriod);

    // The silent row must get nothing; the broken row must get bytes, so the damage is in the
    // content and not a dropped answer.
    QCOMPARE(!received.isEmpty(), expectBytes);
    // No piece between carriage returns may equal the intact name. Percent encoding makes control
    // bytes readable in the failure message.
    QVERIFY2(!received.split('\r').contains("KVD7351"), received.toPercentEncoding().constData());
}

void TestInstrumentSim::deviceCanBeReopenedAndIdlesWhileClosed()
{
    SimProcess sim(quietly({}));
    QVERIFY(sim.waitForDevices(1, kStartTimeout));

    // Each RawTerminal is destroyed at the end of its round, so the device is closed and opened
    // three times.
    for (int round = 1; round <= 3; ++round) {
        RawTerminal port(sim.devices().constLast());
        QVERIFY2(port.isOpen(), qPrintable(port.errorString()));
        QVERIFY(port.write("I?\r"));
        QCOMPARE(port.readLine(kAnswerTimeout), std::optional<QByteArray>("KVD7351"));
    }

#ifdef Q_OS_LINUX
    // With no one on the device the master side reports a hang-up on every poll; a simulator that
    // kept watching it would burn a whole core here.
    auto cpuSeconds = [pid = sim.processId()] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1.0;
        // Splits after the last ')', because the command name inside the parentheses may itself
        // contain spaces or ')'.
        const QList<QByteArray> fields = stat.readAll().split(')').constLast().trimmed().split(' ');
        // After the command name: state is field 3, utime field 14 and stime field 15.
        return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
    };
    constexpr auto kIdleWindow = 500ms;
    constexpr double kMaxCpuShare = 0.2;
    const double before = cpuSeconds();
    QVERIFY(before >= 0.0);
    QTest::qWait(milliseconds(kIdleWindow));
    // Allows 0.2 of the 500 ms window, so the simulator may use at most 0.1 s of CPU while idle.
    QVERIFY2(cpuSeconds() - before < kMaxCpuShare * std::chrono::duration<double>(kIdleWindow).count(),
             "the simulator is busy while the device is closed");
#endif
    // Still running after three closes and the idle window.
    QVERIFY(sim.isRunning());
}

void TestInstrumentSim::answerToClosedDeviceIsNotHeardByNextReader()
{
    // A pseudo-terminal keeps what is written while no one has it open and hands it to the next
    // reader; a real serial line does not, and a stale answer would fool the monitor's search.
    SimProcess sim({"--delay", "200"});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    {
        RawTerminal port(sim.devices().constLast());
        QVERIFY2(port.isOpen(), qPrintable(port.errorString()));
        QVERIFY(port.write("I?\r"));
    }
    // Waits for the simulator to log that it dropped the answer, so the check below is not racing
    // the delay.
    QTRY_VERIFY_WITH_TIMEOUT(sim.errorOutput().contains("not delivered"), milliseconds(kAnswerTimeout));

    RawTerminal port(sim.devices().constLast());
    QVERIFY2(port.isOpen(), qPrintable(port.errorString()));
    // A new reader must find nothing left over from the earlier query.
    QCOMPARE(port.readUntilQuiet(kQuietPeriod), QByteArray());
    QVERIFY(port.write("I?\r"));
    QCOMPARE(port.readLine(kAnswerTimeout), std::optional<QByteArray>("KVD7351"));
}

void TestInstrumentSim::replugPointsLinkToNewDeviceThatAnswers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("com1"));

    SimProcess sim({"--link", link, "--unplug-after", "1", "--replug-after", "1.5"});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    RawTerminal before(link);
    QVERIFY2(before.isOpen(), qPrintable(before.errorString()));
    QVERIFY(before.write("I?\r"));
    QCOMPARE(before.readLine(kAnswerTimeout), std::optional<QByteArray>("KVD7351"));

    // The port opened through the link must see a hang-up when the simulator unplugs.
    QVERIFY2(before.waitForHangUp(kStartTimeout), "pulling the cable must hang up the open device");
    // Unplugged, the link stays and leads nowhere, so the port number names no other device.
    const QFileInfo unplugged(link);
    QVERIFY(unplugged.isSymLink());
    // QFileInfo::exists follows the link, so this proves the target is gone while the link itself
    // stays.
    QVERIFY2(!unplugged.exists(), qPrintable(unplugged.symLinkTarget()));
    // The replugged device counts as a second device.
    QVERIFY(sim.waitForDevices(2, kStartTimeout));
    // The link now points at that new device.
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.devices().constLast());

    RawTerminal after(link);
    QVERIFY2(after.isOpen(), qPrintable(after.errorString()));
    QVERIFY(after.write("I?\r"));
    QCOMPARE(after.readLine(kAnswerTimeout), std::optional<QByteArray>("KVD7351"));
}

void TestInstrumentSim::linkReplacesOldLinkAndGoesOnExit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("com1"));
    // A leftover link to a path that does not exist in the directory; the simulator must replace
    // it.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("unplugged-adapter")), link));

    SimProcess sim(quietly({"--link", link}));
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.devices().constLast());

    QVERIFY(sim.terminate(kStartTimeout));
    // Terminating the simulator removes the link it made.
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestInstrumentSim::refusesToReplaceFileWithLink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("com1"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A regular file with seven known bytes sits where the link would go.
    QCOMPARE(file.write("keep me"), 7);
    file.close();

    SimProcess sim(quietly({"--link", path}));
    // Exit code 1 here, as against 2 for the contradictory options below.
    QCOMPARE(sim.waitForExitCode(kStartTimeout), 1);
    QVERIFY(!QFileInfo(path).isSymLink());
    // Reopens the same QFile to show the content was left untouched.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void TestInstrumentSim::floodCyclesChannelsAndReportsSummary_data()
{
    QTest::addColumn<QString>("floodOption");
    QTest::addColumn<bool>("askFirst");

    QTest::newRow("from the start") << QStringLiteral("--flood-now") << false;
    QTest::newRow("after the first sample request") << QStringLiteral("--flood") << true;
}

void TestInstrumentSim::floodCyclesChannelsAndReportsSummary()
{
    QFETCH(QString, floodOption);
    QFETCH(bool, askFirst);
    constexpr int kFloodLines = 500;

    SimProcess sim({floodOption, "--flood-lines", QString::number(kFloodLines), "--quiet"});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    RawTerminal port(sim.devices().constLast());
    QVERIFY2(port.isOpen(), qPrintable(port.errorString()));

    int expectedLines = kFloodLines;
    if (askFirst) {
        // Nothing floods before the first sample request, and the request is answered first.
        QVERIFY(port.write("I?\r"));
        QCOMPARE(port.readLine(kAnswerTimeout), std::optional<QByteArray>("KVD7351"));
        QVERIFY(port.write("RKA\r"));
        // The eight answer lines come before the flood, so they add to the lines read but not to
        // the flood's bytes.
        expectedLines += kChannelCount;
    }

    const QList<QByteArray> lines = port.readLines(expectedLines, kAnswerTimeout);
    QCOMPARE(lines.size(), expectedLines);
    qint64 floodBytes = 0;
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(parseChannelLine(lines.at(i)).channel, i % kChannelCount + 1);
        // Counts only the last kFloodLines lines, each plus one byte for its line end, to match
        // the byte total in the summary.
        if (i >= expectedLines - kFloodLines)
            floodBytes += lines.at(i).size() + 1;
    }
    // The flood must stop at exactly the requested number of lines.
    QCOMPARE(port.readUntilQuiet(kQuietPeriod), QByteArray());

    QTRY_VERIFY_WITH_TIMEOUT(sim.outputLines().size() >= 2, milliseconds(kAnswerTimeout));
    // The summary is the second line of standard output.
    const QByteArray summary = sim.outputLines().at(1);
    const QRegularExpression pattern(
        QStringLiteral("^flood: lines=(\\d+) bytes=(\\d+) seconds=\\d+\\.\\d+ longest-blocked-write-ms=\\d+\\.\\d+$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(summary));
    QVERIFY2(match.hasMatch(), summary.constData());
    QCOMPARE(match.captured(1).toInt(), kFloodLines);
    QCOMPARE(match.captured(2).toLongLong(), floodBytes);
}

void TestInstrumentSim::writesWaitWhileTheDeviceNeverReads_data()
{
    QTest::addColumn<bool>("neverRead");

    QTest::newRow("an instrument that reads") << false;
    QTest::newRow("an instrument that never reads") << true;
}

void TestInstrumentSim::writesWaitWhileTheDeviceNeverReads()
{
    QFETCH(bool, neverRead);
    // Line feeds only, which the instrument ignores.
    const QByteArray flood(2 * kPseudoTerminalHolds, '\n');

    SimProcess sim(neverRead ? QStringList{"--never-read"} : QStringList{});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    RawTerminal port(sim.devices().constLast());
    QVERIFY2(port.isOpen(), qPrintable(port.errorString()));

    QVERIFY(port.write("I?\r"));
    if (neverRead) {
        // The simulator that never reads gives no answer and has counted no "I?" query.
        QCOMPARE(port.readUntilQuiet(kQuietPeriod), QByteArray());
        QCOMPARE(sim.receivedCount("I?"), 0);
    } else {
        QCOMPARE(port.readLine(kAnswerTimeout), std::optional<QByteArray>("KVD7351"));
    }

    const WriteOutcome outcome = writeUntilRefused(port, flood);
    if (neverRead) {
        // Its buffers fill, writes stop, and less than 128 KiB gets in.
        QVERIFY(outcome.refused);
        QVERIFY2(outcome.taken < kPseudoTerminalHolds, qPrintable(QString::number(outcome.taken)));
    } else {
        // A simulator that reads takes all 256 KiB.
        QCOMPARE(outcome.taken, flood.size());
    }
    // Blocked writes must not make the simulator exit.
    QVERIFY(sim.isRunning());
}

void TestInstrumentSim::spamRepeatsTheNameWhileWritesWait()
{
    constexpr int kLines = 2000;
    SimProcess sim({"--spam-identity", "--never-read", "--name", "SPAM1"});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    RawTerminal port(sim.devices().constLast());
    QVERIFY2(port.isOpen(), qPrintable(port.errorString()));

    // The name lines arrive with nothing asked.
    const QList<QByteArray> before = port.readLines(kLines, kAnswerTimeout);
    QCOMPARE(before.size(), kLines);
    // count() counts whole lines equal to the name, so every one of the 2000 must be exact.
    QCOMPARE(before.count("SPAM1"), kLines);

    // The monitor's commands pile up unread, and the name keeps coming all the same.
    QVERIFY(writeUntilRefused(port, QByteArray("RKA\r").repeated(kPseudoTerminalHolds)).refused);
    // The name still flows after the commands have stalled.
    const QList<QByteArray> after = port.readLines(kLines, kAnswerTimeout);
    QCOMPARE(after.size(), kLines);
    QCOMPARE(after.count("SPAM1"), kLines);
    // None of the piled-up sample requests was read.
    QCOMPARE(sim.receivedCount("RKA"), 0);
}

void TestInstrumentSim::linkGoesAwayAndComesBackToTheSameDevice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("com1"));

    SimProcess sim({"--link", link, "--link-gone-after", "1", "--link-back-after", "1"});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    // The device path is kept so it can be compared with the link's target when the link returns.
    const QString device = sim.devices().constLast();
    RawTerminal port(device);
    QVERIFY2(port.isOpen(), qPrintable(port.errorString()));

    // Gone altogether, not left pointing nowhere: the port number then names another device.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(link).isSymLink(), milliseconds(kStartTimeout));
    // Nothing is left at the path at all, not even a plain file.
    QVERIFY(!QFileInfo::exists(link));
    // The device itself stays open and answers.
    QVERIFY(port.write("I?\r"));
    QCOMPARE(port.readLine(kAnswerTimeout), std::optional<QByteArray>("KVD7351"));

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), milliseconds(kStartTimeout));
    // The link comes back to the same device, not a new one.
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);
    // The device list is still exactly that one device.
    QCOMPARE(sim.devices(), QStringList{device});
    RawTerminal again(link);
    QVERIFY2(again.isOpen(), qPrintable(again.errorString()));
    QVERIFY(again.write("I?\r"));
    QCOMPARE(again.readLine(kAnswerTimeout), std::optional<QByteArray>("KVD7351"));

    QVERIFY(sim.terminate(kStartTimeout));
    // The link is removed on exit here as well.
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestInstrumentSim::pushesCountedReadingsOnlyWhileTheDeviceIsOpen()
{
    // Matches the "0.1" passed as --push-every.
    constexpr auto kPushEvery = 100ms;
    SimProcess sim({QStringLiteral("--push-every"), QStringLiteral("0.1"), QStringLiteral("--counting")});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    // Several pushes fall due before anyone opens the device; none of them is taken.
    QTest::qWait(milliseconds(3 * kPushEvery));
    RawTerminal port(sim.devices().constLast());
    QVERIFY2(port.isOpen(), qPrintable(port.errorString()));

    // Unasked: every channel's count, a whole reading at a time, starting at the first.
    const QList<QByteArray> lines = port.readLines(2 * kChannelCount, kAnswerTimeout);
    QCOMPARE(lines.size(), 2 * kChannelCount);
    for (int index = 0; index < lines.size(); ++index) {
        // Example: index 9 expects "C02=2.000", channel 9 % 8 + 1 and count 9 / 8 + 1. The first
        // line read carries count 1.
        const QByteArray expected = "C0" + QByteArray::number(index % kChannelCount + 1) + '='
                                    + QByteArray::number(index / kChannelCount + 1) + ".000";
        QCOMPARE(lines.at(index), expected);
    }
    // Each line's write time is in the conversation log, for whoever traces the reading.
    const auto logged = [&sim] {
        for (const SimProcess::LogLine &line : sim.conversation()) {
            // Looks for the last line of the second reading, written by the simulator ("->") and
            // stamped with a valid time.
            if (line.direction == "->" && line.text == "C08=2.000" && line.time.isValid())
                return true;
        }
        return false;
    };
    // Retried until the timeout, with the simulator's error output shown if it fails.
    QTRY_VERIFY2_WITH_TIMEOUT(logged(), sim.errorOutput().constData(), milliseconds(kAnswerTimeout));
}

void TestInstrumentSim::contradictoryOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("link back without its going")
        << QStringList{"--link", "com1", "--link-back-after", "1"} << QByteArray("--link-back-after needs --link-gone-after");
    QTest::newRow("link going without a link") << QStringList{"--link-gone-after", "1"} << QByteArray("--link-gone-after needs --link");
    QTest::newRow("link going and unplugging")
        << QStringList{"--link", "com1", "--unplug-after", "1", "--link-gone-after", "2"}
        << QByteArray("--link-gone-after and --unplug-after contradict each other");
    QTest::newRow("silent spam") << QStringList{"--spam-identity", "--silent"}
                                 << QByteArray("--silent contradicts --flood, --flood-now and --spam-identity");
    QTest::newRow("two floods at once") << QStringList{"--spam-identity", "--flood-now"}
                                        << QByteArray("--flood, --flood-now and --spam-identity exclude each other");
    QTest::newRow("silent pushing") << QStringList{"--push-every", "1", "--silent"}
                                    << QByteArray("--silent contradicts --push-every");
    // 0.0001 is below the minimum of 0.001 named in the message.
    QTest::newRow("pushing without a pause") << QStringList{"--push-every", "0.0001"}
                                             << QByteArray("--push-every needs a number of seconds of at least 0.001");
    QTest::newRow("a flood after a request never read")
        << QStringList{"--flood", "--never-read"} << QByteArray("--flood waits for a sample request");
}

void TestInstrumentSim::contradictoryOptionsAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    SimProcess sim(arguments);
    // Exit code 2 marks bad options, and the refusal happens before any device is made.
    QCOMPARE(sim.waitForExitCode(kStartTimeout), 2);
    QVERIFY2(sim.errorOutput().contains(message), sim.errorOutput().constData());
    QVERIFY(sim.devices().isEmpty());
}

// Runs the test class without a GUI. An event loop is still created, which QTest::qWait and the
// QTRY checks need.
QTEST_GUILESS_MAIN(TestInstrumentSim)

#include "tst_instrument_sim.moc"
