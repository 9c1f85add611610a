// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_fixture.h"

#include <QTest>

// The search for the instrument: identify queries, silence, port errors and a lost port.
class TestInstrumentSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchTickOpensThePortAndQueries();
    void anOpenPortIsNotOpenedAgain();
    void portErrorsAreShownInWords_data();
    void portErrorsAreShownInWords();
    void silenceIsReported();
    void silenceOfAPortThatNeverOpenedBlamesThePort();
    void commandsADeviceDoesNotReadAreReported();
    void identityStopsTheSearch();
    void lostPortIsReportedAndTheSearchResumes();
};

void TestInstrumentSearch::searchTickOpensThePortAndQueries()
{
    MonitorFixture f;
    f.monitor->start();
    QVERIFY(f.monitor->search().isSearching());
    // start enters the search with the port still closed; the first searchTick opens it.
    QVERIFY(!f.port->isOpen());

    f.monitor->search().searchTick();

    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->format, LineFormat{}); // 9600 baud, 8 data bits, no parity, 1 stop bit
    QCOMPARE(f.port->dataTerminalReady, false);
    QCOMPARE(f.port->requestToSend, false);
    // This is the identify query "I?" ended by a carriage return; after it the search waits for an
    // answer.
    QCOMPARE(f.port->written, QByteArray("I?\r"));
    QCOMPARE(f.view.status(), QStringLiteral("Searching for uc code..."));
    QCOMPARE(f.view.colour, StatusColour::Wait);
    QVERIFY(f.monitor->search().isAwaitingResponse());
}

void TestInstrumentSearch::anOpenPortIsNotOpenedAgain()
{
    MonitorFixture f;
    f.monitor->start();
    f.monitor->search().searchTick();
    // A tick on an open port opens nothing but sends the query again.
    f.monitor->search().searchTick();
    QCOMPARE(f.port->openCount, 1);
    QCOMPARE(f.port->written, QByteArray("I?\rI?\r"));
}

void TestInstrumentSearch::portErrorsAreShownInWords_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("status");
    QTest::newRow("no such port") << 8002 << "Invalid Port Number!";
    QTest::newRow("port taken") << 8005 << "Port already open!";
    QTest::newRow("permission denied") << 8010 << "COM Port comm-error! 8010";
    QTest::newRow("other failure") << 8012 << "COM Port comm-error! 8012";
}

void TestInstrumentSearch::portErrorsAreShownInWords()
{
    QFETCH(int, error);
    QFETCH(QString, status);
    MonitorFixture f;
    // Every open attempt fails with this code and the system's text.
    f.port->openError = {error, QStringLiteral("the system's reason")};
    f.monitor->start();

    // Both ticks report the error, so it is shown on each try, not only the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        f.view.statusTexts.clear();
        f.monitor->search().searchTick();
        // Each try first says it searches, then what went wrong.
        QCOMPARE(f.view.statusTexts, QStringList({QStringLiteral("Searching for uc code..."), status}));
        QCOMPARE(f.view.colour, StatusColour::Alarm);
        QVERIFY(f.view.detail.contains(QStringLiteral("the system's reason")));
    }
    // No port ever opened, so nothing is written.
    QVERIFY(f.port->written.isEmpty());
    QVERIFY(f.monitor->search().isSearching());
}

void TestInstrumentSearch::silenceIsReported()
{
    // Search ticks come every 2.5 s; five seconds after a query without any line the silence is
    // reported on the tick that falls due with it, after that tick's own status, and stays until
    // the next tick, which starts counting anew.
    MonitorFixture f;
    f.monitor->start();
    const QStringList searching{QStringLiteral("Searching for uc code...")};
    const QStringList silence{QStringLiteral("Searching for uc code..."), QStringLiteral("No response!")};
    // Tick 1 sends the query at 0 s. Tick 3 falls at 5 s and adds the silence. Counting restarts
    // with tick 4 at 7.5 s, so tick 6 at 12.5 s reports it again.
    const QList<QStringList> ticks{searching, searching, silence, searching, searching, silence};
    for (qsizetype tick = 0; tick < ticks.size(); ++tick) {
        f.view.statusTexts.clear();
        f.monitor->search().searchTick();
        QVERIFY2(f.view.statusTexts == ticks[tick], qPrintable(QStringLiteral("tick %1: ").arg(tick + 1)
                                                                + f.view.statusTexts.join(QLatin1String(" | "))));
    }
    QCOMPARE(f.view.colour, StatusColour::Alarm);
    // On a port that did open, the silence's detail points to the cable.
    QVERIFY(f.view.detail.contains(QStringLiteral("Check the cable")));
    QVERIFY(!f.monitor->search().isAwaitingResponse());
    QVERIFY(f.monitor->search().isSearching());

    // Any line, even one that means nothing, ends the silence being counted.
    f.monitor->search().searchTick();
    f.monitor->search().searchTick();
    f.port->inject("hello\r");
    f.view.statusTexts.clear();
    f.monitor->search().searchTick();
    QCOMPARE(f.view.statusTexts, searching);
}

void TestInstrumentSearch::silenceOfAPortThatNeverOpenedBlamesThePort()
{
    MonitorFixture f;
    // The port never opens. By the third tick the silence is reported, and its detail carries the
    // open error's code and text instead of the cable hint.
    f.port->openError = {SerialError::PermissionDenied, QStringLiteral("/dev/ttyUSB0: Permission denied")};
    f.monitor->start();
    for (int tick = 0; tick < 3; ++tick)
        f.monitor->search().searchTick();

    QCOMPARE(f.view.status(), QStringLiteral("No response!"));
    QVERIFY2(f.view.detail.contains(QStringLiteral("Permission denied")), qPrintable(f.view.detail));
    QVERIFY2(f.view.detail.contains(QStringLiteral("8010")), qPrintable(f.view.detail));
    QVERIFY2(!f.view.detail.contains(QStringLiteral("cable")), qPrintable(f.view.detail));
}

void TestInstrumentSearch::commandsADeviceDoesNotReadAreReported()
{
    MonitorFixture f;
    f.startAndFind();
    // Every write fails with this error from here on.
    f.port->writeError = {SerialError::DeviceNotReading, QStringLiteral("the device does not read")};

    f.port->inject("KVD7351\r"); // with a sample time of 0, each identification asks for a reading

    // The failed request is shown as a port error with code 8022 and the system's text, and no
    // bytes count as written.
    QCOMPARE(f.view.status(), QStringLiteral("COM Port comm-error! 8022"));
    QCOMPARE(f.view.colour, StatusColour::Alarm);
    QVERIFY2(f.view.detail.contains(QStringLiteral("does not read")), qPrintable(f.view.detail));
    QVERIFY(f.port->written.isEmpty());
}

void TestInstrumentSearch::identityStopsTheSearch()
{
    MonitorFixture f;
    f.startAndOpen();
    f.port->inject("KVD7351\r");
    QCOMPARE(f.view.colour, StatusColour::Found);
    // The identity also ends up in the device code text.
    QCOMPARE(f.view.deviceCode, QStringLiteral("Ardelis: uc=KVD7351  pc=labmon"));
    QVERIFY(!f.monitor->search().isSearching());
}

void TestInstrumentSearch::lostPortIsReportedAndTheSearchResumes()
{
    MonitorFixture f;
    f.startAndFind();
    f.port->inject("C01=3.5\r");
    QVERIFY(!f.monitor->search().isSearching());

    // fail drops the open port with code 8020 and the system's text.
    f.port->fail(8020, QStringLiteral("Input/output error"));

    QCOMPARE(f.view.status(), QStringLiteral("COM Port comm-error! 8020"));
    QCOMPARE(f.view.colour, StatusColour::Alarm);
    QVERIFY(f.view.detail.contains(QStringLiteral("Input/output error")));
    QVERIFY(f.monitor->search().isSearching());
    // The last channel value and the device code stay on screen after the loss.
    QCOMPARE(f.view.channel(1), QStringLiteral("3.5"));
    QCOMPARE(f.view.deviceCode, QStringLiteral("Ardelis: uc=KVD7351  pc=labmon"));

    // The instrument is back: the next tick reopens the port and finds it again.
    f.monitor->search().searchTick();
    QVERIFY(f.port->isOpen());
    // takeWritten returns and clears the written bytes, so only the new query is compared.
    QCOMPARE(f.port->takeWritten(), QByteArray("I?\r"));
    f.port->inject("KVD7351\r");
    QVERIFY(!f.monitor->search().isSearching());
    QCOMPARE(f.view.colour, StatusColour::Found);
}

QTEST_GUILESS_MAIN(TestInstrumentSearch)
#include "tst_instrument_search.moc"
