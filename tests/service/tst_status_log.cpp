// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "fake_serial_component.h"

#include "acquisition/monitor.h"
#include "service/status_log.h"

#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <QTest>
#include <QTimeZone>

namespace {

// A monitor whose view is the status log, on a scripted port; the log's lines are kept, without
// their times, which the test checks once.
struct LogFixture
{
    // The temporary folder is declared first, so it exists before the monitor is built beside it
    // in the constructor and is removed only after the monitor, which is destroyed first.
    QTemporaryDir dir;
    QStringList lines;
    // The lambda holds this fixture's address, so a LogFixture must stay where it was made and
    // never be copied or moved; every line the log writes lands in lines, still carrying its time.
    StatusLog log{[this](const QString &line) { lines << line; }};
    // Kept beside the owning pointer, so tests can still reach the component after its ownership
    // moves into the monitor.
    FakeSerialComponent *port = nullptr;
    // Declared last, so it is destroyed before the log and the folder it was given.
    std::unique_ptr<Monitor> monitor;

    LogFixture()
    {
        auto component = std::make_unique<FakeSerialComponent>();
        port = component.get();
        monitor = std::make_unique<Monitor>(std::move(component), log,
                                            SettingsLocation::beside(dir.path(), QStringLiteral("oven")));
        // The test drives the ticks itself, as the later calls to searchTick and tick do, so the
        // lines follow only from those calls.
        monitor->setTicksDrivenByHand(true);
    }
    // The lines written since the last call, without their times.
    QStringList take()
    {
        QCoreApplication::processEvents(); // the log writes once the event that changed it is handled
        QStringList untimed;
        for (const QString &line : std::exchange(lines, {}))
            untimed << line.section(QLatin1Char(' '), 1);
        return untimed;
    }
};

} // namespace

// The status as log lines, for a monitor without a window.
class TestStatusLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each _data slot fills a table first, and the slot of the same name runs once per row.
    void linesCarryTheLocalTimeWithItsOffset_data();
    void linesCarryTheLocalTimeWithItsOffset();
    void everyColouredStatusIsWrittenEvenWhenLinesFollowAtOnce();
    void aSearchWithoutInstrumentIsWrittenOnce();
    void aFloodIsWrittenAtAPaceAndSaysSo();
    void prioritiesArePrefixedOnlyForTheJournal();
    void theSamplingCycleIsLeftOut();
    void qtMessagesKeepTheirPriorityInTheJournal_data();
    void qtMessagesKeepTheirPriorityInTheJournal();
};

void TestStatusLog::linesCarryTheLocalTimeWithItsOffset_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("stamp");
    // 2026-12-13T13:03:05.123Z
    QTest::newRow("Berlin in winter") << QByteArray("Europe/Berlin") << "2026-12-13T14:03:05.123+01:00";
    QTest::newRow("UTC is +00:00, not Z") << QByteArray("UTC") << "2026-12-13T13:03:05.123+00:00";
    QTest::newRow("St John's") << QByteArray("America/St_Johns") << "2026-12-13T09:33:05.123-03:30";
}

void TestStatusLog::linesCarryTheLocalTimeWithItsOffset()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, stamp);
#ifndef Q_OS_UNIX
    // Elsewhere only a row whose zone is already the system's can be checked.
    if (QTimeZone::systemTimeZoneId() != zone)
        QSKIP("TZ sets the local time zone of a Unix process only");
#endif
    // Kept so the variable can be put back after the one line is written.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", zone);
    QStringList lines;
    StatusLog log([&](const QString &line) { lines << line; });
    // A fixed clock makes the stamp predictable: the milliseconds since the epoch stand for the
    // instant in the comment on the rows.
    log.setClock([] { return qint64(1'797'166'985'123); });
    log.note(QStringLiteral("hello"));
    // Put back before the comparison, since a failing QCOMPARE leaves the function at once and
    // would skip a later restore.
    qputenv("TZ", previous);
    // The rows check the offset form: "+00:00" rather than "Z" for UTC, and a half-hour offset for
    // St John's.
    QCOMPARE(lines, QStringList{stamp + QLatin1String(" hello")});
}

void TestStatusLog::everyColouredStatusIsWrittenEvenWhenLinesFollowAtOnce()
{
    LogFixture f;
    f.monitor->start();
    // One search tick writes both the waiting line and the search line.
    f.monitor->search().searchTick();
    QCOMPARE(f.take(), (QStringList{"wait...", "Searching for uc code..."}));

    // The name and the values in one read: the identification shows for no time at all on screen,
    // but the log keeps it.
    f.port->inject("KVD7351\rC01=1\rC02=2\r");
    QTest::qWait(int(StatusLog::kBusyInterval.count()) + 50); // the lines after it wait their turn
    // Only the last value line is expected, so "C01=1" is not written after "C02=2" replaced it,
    // while the identification before it is.
    QCOMPARE(f.take(), (QStringList{"Found: KVD7351", "COM:1 Baud:9600 COM data: C02=2"}));

    f.port->fail(8020, QStringLiteral("/dev/ttyUSB0: the device was removed"));
    // The error line carries the code, the port and its speed, and the port's own message.
    QCOMPARE(f.take(), (QStringList{"COM Port comm-error! 8020 (COM1 at 9600 baud: /dev/ttyUSB0: the device was removed)"}));
}

void TestStatusLog::aSearchWithoutInstrumentIsWrittenOnce()
{
    LogFixture f;
    // Set before start, so opening the port fails from the first attempt.
    f.port->openError = {SerialError::InvalidPortNumber, QStringLiteral("/dev/ttyS0: no such device")};
    f.monitor->start();
    // Discards the lines from starting, so only the search's lines are compared.
    f.take();
    for (int tick = 0; tick < 6; ++tick)
        f.monitor->search().searchTick();

    // Six ticks give each of these lines once: a repeated status is not written again.
    QCOMPARE(f.take(), (QStringList{"Searching for uc code...",
                                    "Invalid Port Number! (COM1 at 9600 baud: /dev/ttyS0: no such device)",
                                    "No response! (No query reached the instrument on COM1 at 9600 baud: error 8002, "
                                    "/dev/ttyS0: no such device)"}));
}

void TestStatusLog::aFloodIsWrittenAtAPaceAndSaysSo()
{
    LogFixture f;
    f.monitor->start();
    f.monitor->search().searchTick();
    f.port->inject("KVD7351\r");
    f.take();

    QElapsedTimer flood;
    flood.start();
    // Each line is numbered, so the last one sent can be recognised in the output.
    int sent = 0;
    // The flood lasts three busy intervals, far more lines than the log writes one by one.
    while (flood.elapsed() < 3 * StatusLog::kBusyInterval.count()) {
        f.port->inject("C01=" + QByteArray::number(++sent) + "\r");
        QCoreApplication::processEvents();
    }
    // Two more intervals let the last held line be written.
    QTest::qWait(int(2 * StatusLog::kBusyInterval.count()));
    const QStringList written = f.take();

    // The bounds leave slack for timing: far fewer lines than were sent are written, but at least
    // one besides the note about skipped lines.
    QVERIFY2(written.size() >= 2 && written.size() <= 6, qPrintable(written.join(QLatin1Char('\n'))));
    // The last number sent must appear, so the final value is never the one dropped; startsWith
    // leaves room for text after it.
    QVERIFY2(written.last().startsWith(QStringLiteral("COM:1 Baud:9600 COM data: C01=%1").arg(sent)),
             qPrintable(written.last()));
    QVERIFY2(written.join(QLatin1Char('\n')).contains(QStringLiteral("lines before this one not logged")),
             qPrintable(written.join(QLatin1Char('\n'))));
}

void TestStatusLog::prioritiesArePrefixedOnlyForTheJournal()
{
    QStringList lines;
    StatusLog log([&lines](const QString &line) { lines << line; });
    // With the clock at zero, localStamp(0) gives the same stamp the log puts on each line.
    log.setClock([] { return qint64(0); });
    const QString stamp = StatusLog::localStamp(0);

    log.setPriorityPrefixes(true);
    log.note(QStringLiteral("Channel 1 (Bath): alarm high"), StatusLog::Priority::Error);
    log.note(QStringLiteral("Channel 2 (Flow): alarm low"), StatusLog::Priority::Warning);
    // Without a priority the line carries no prefix, even with prefixes on.
    log.note(QStringLiteral("Readings are recorded again"));
    log.setPriorityPrefixes(false);
    log.note(QStringLiteral("Channel 1 (Bath): alarm cleared"), StatusLog::Priority::Error);

    // "<3>" and "<4>" are the syslog levels for error and warning; the last line shows that
    // switching prefixes off drops them again.
    QCOMPARE(lines, (QStringList{"<3>" + stamp + " Channel 1 (Bath): alarm high",
                                 "<4>" + stamp + " Channel 2 (Flow): alarm low",
                                 stamp + " Readings are recorded again",
                                 stamp + " Channel 1 (Bath): alarm cleared"}));

    // The journal is told by the device and inode it names, not by the variable alone.
    qputenv("JOURNAL_STREAM", "1:1");
    // A pair that does not name standard error's device and inode is not taken as the journal.
    QVERIFY(!StatusLog::standardErrorIsJournal());
#ifdef Q_OS_UNIX
    struct stat status = {};
    QVERIFY(fstat(STDERR_FILENO, &status) == 0);
    // Builds "device:inode" from standard error's own fstat, which must then be recognised.
    qputenv("JOURNAL_STREAM",
            QByteArray::number(qulonglong(status.st_dev)) + ':' + QByteArray::number(qulonglong(status.st_ino)));
    QVERIFY(StatusLog::standardErrorIsJournal());
#endif
    // Removed so no later test sees it.
    qunsetenv("JOURNAL_STREAM");
}

void TestStatusLog::theSamplingCycleIsLeftOut()
{
    LogFixture f;
    f.monitor->start();
    f.monitor->search().searchTick();
    f.port->inject("KVD7351\r");
    QCOMPARE(f.take(), (QStringList{"wait...", "Searching for uc code...", "Found: KVD7351"}));

    // A whole cycle: the count every second, the request's colour, the answer, the release.
    f.monitor->sampling().applySampleTime(2);
    // The ticks change the count and the status colour; none of them may appear among the written
    // lines.
    for (int tick = 0; tick < 12; ++tick) {
        f.monitor->sampling().tick();
        QCoreApplication::processEvents();
    }
    f.port->inject("C01=4.5\r");
    // The value line waits its busy interval like any line, plus a margin.
    QTest::qWait(int(StatusLog::kBusyInterval.count()) + 50);
    QCOMPARE(f.take(), (QStringList{"COM:1 Baud:9600 COM data: C01=4.5"}));
}

void TestStatusLog::qtMessagesKeepTheirPriorityInTheJournal_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("line");

    // The numbers are the syslog levels: debug 7, info 6, warning 4; critical maps to error (3)
    // and fatal to critical (2).
    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("<7>text");
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray("<6>text");
    QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("<4>text");
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("<3>text");
    QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray("<2>text");
}

void TestStatusLog::qtMessagesKeepTheirPriorityInTheJournal()
{
    QFETCH(int, type);
    QFETCH(QByteArray, line);
    QCOMPARE(StatusLog::journalLine(QtMsgType(type), "text"), line);
}

QTEST_GUILESS_MAIN(TestStatusLog)
#include "tst_status_log.moc"
