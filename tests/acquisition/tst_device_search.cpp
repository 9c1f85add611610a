/*
 * Checks the monitor's search for the instrument and how it handles received lines, using the
 * MonitorFixture's monitor, port and view. Tests call start, then drive the search by hand with
 * InitPort or onResponseTimeout. They feed bytes with port->inject and end each line with a
 * carriage return. The outcome is read back from the view's status texts, colour, detail, channel
 * texts and device code, and from the bytes written to the port. Each processLine row pairs one
 * input line with its status text, the one channel it shows and whether the search ends.
 */
#include "monitor_fixture.h"

#include <QTest>

// The search for the instrument, port errors, and what every received line does.
class TestDeviceSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchTickOpensThePortAndQueries();
    void anOpenPortIsNotOpenedAgain();
    void portErrorsAreShownInWords_data();
    void portErrorsAreShownInWords();
    void silenceIsReported();
    void processLine_data();
    void processLine();
    void identityStopsTheSearch();
    void identityWithoutSampleTimeRequestsEachTime();
    void identityStartsAStoppedSamplingCountTwoTicksEarly();
    void ucAppThatLooksLikeAChannelLineCountsAsBoth();
    void overlongLineIsReportedAndTheNextOneHandled();
    void lostPortIsReportedAndTheSearchResumes();
    void resetReachesOnlyTheFirstFourChannels();
};

void TestDeviceSearch::searchTickOpensThePortAndQueries()
{
    MonitorFixture f;
    // start only enters the search; the port stays closed until the first InitPort.
    f.monitor->start();
    QVERIFY(f.monitor->search().isSearching());
    QVERIFY(!f.port->portOpen());

    f.monitor->search().InitPort();

    QVERIFY(f.port->portOpen());
    // InitPort opens the port at 9600 baud, no parity, 8 data bits and 1 stop bit, with no
    // handshaking and DTR and RTS both low. It then sends the identify query "I?" ended by a
    // carriage return.
    QCOMPARE(f.port->settings, QByteArray("9600,n,8,1"));
    QCOMPARE(f.port->handshaking, 0);
    QVERIFY(!f.port->dtr);
    QVERIFY(!f.port->rts);
    QCOMPARE(f.port->rThreshold, 1);
    QCOMPARE(f.port->written, QByteArray("I?\r"));
    QCOMPARE(f.view.status(), QStringLiteral("Searching for uc code..."));
    QCOMPARE(f.view.colour, StatusColour::Wait);
    // After the query the search waits for an answer; any line or a response timeout ends that
    // wait.
    QVERIFY(f.monitor->search().isAwaitingResponse());
}

void TestDeviceSearch::anOpenPortIsNotOpenedAgain()
{
    MonitorFixture f;
    f.monitor->start();
    f.monitor->search().InitPort();
    // A second InitPort on an open port opens nothing but sends the query again, so two queries
    // are written against one open.
    f.monitor->search().InitPort();
    QCOMPARE(f.port->openCount, 1);
    QCOMPARE(f.port->written, QByteArray("I?\rI?\r"));
}

void TestDeviceSearch::portErrorsAreShownInWords_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("status");
    QTest::newRow("no such port") << 8002 << "Invalid Port Number!";
    QTest::newRow("port taken") << 8005 << "Port already open!";
    QTest::newRow("permission denied") << 8010 << "COM Port comm-error! 8010";
    QTest::newRow("other failure") << 8012 << "COM Port comm-error! 8012";
}

void TestDeviceSearch::portErrorsAreShownInWords()
{
    QFETCH(int, error);
    QFETCH(QString, status);
    MonitorFixture f;
    // openError makes the open fail with this code and the system's text. The search stays on, and
    // the next InitPort tries again.
    f.port->openError = {error, QStringLiteral("the system's reason")};
    f.monitor->start();

    // Two attempts show that the error is reported on every try, not only the first, with the
    // system's text kept in the detail.
    for (int attempt = 0; attempt < 2; ++attempt) {
        f.view.statusTexts.clear();
        f.monitor->search().InitPort();
        // Each try first says it searches, then what went wrong.
        QCOMPARE(f.view.statusTexts, QStringList({QStringLiteral("Searching for uc code..."), status}));
        QCOMPARE(f.view.colour, StatusColour::Alarm);
        QVERIFY(f.view.detail.contains(QStringLiteral("the system's reason")));
    }
    // The port never opened, so no query was written.
    QVERIFY(f.port->written.isEmpty());
    QVERIFY(f.monitor->search().isSearching());
}

void TestDeviceSearch::silenceIsReported()
{
    MonitorFixture f;
    f.monitor->start();
    f.monitor->search().InitPort();
    // Called directly in place of the response timer. It shows the silence as an alarm and stops
    // the wait, but the search goes on.
    f.monitor->search().onResponseTimeout();
    QCOMPARE(f.view.status(), QStringLiteral("No response!"));
    QCOMPARE(f.view.colour, StatusColour::Alarm);
    QVERIFY(!f.monitor->search().isAwaitingResponse());
    QVERIFY(f.monitor->search().isSearching());
}

void TestDeviceSearch::processLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("channel"); // 0: no value shown
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("found");

    // Lines other than the identity are shown after this prefix, which carries port 1 and 9600
    // baud from the default settings.
    const QString prefix = QStringLiteral("COM:1 Baud:9600 COM data: ");
    QTest::newRow("identity") << QByteArray("KVD7351") << "Found: KVD7351" << 0 << "" << true;
    // The identity is matched with its case, so in small letters the line is only shown as data
    // and the search goes on.
    QTest::newRow("identity in small letters") << QByteArray("kvd7351") << prefix + "kvd7351" << 0 << "" << false;
    QTest::newRow("channel 3") << QByteArray("C03=7.25") << prefix + "C03=7.25" << 3 << "7.25" << false;
    // A value is read from its leading number, so "12.5V" gives 12.5. In the next row the blanks
    // are skipped and the exponent applied, so " 1 2E1" gives 12 x 10 = 120.
    QTest::newRow("value with unit") << QByteArray("C01=12.5V") << prefix + "C01=12.5V" << 1 << "12.5" << false;
    QTest::newRow("value with blanks and exponent") << QByteArray("C02= 1 2E1") << prefix + "C02= 1 2E1" << 2 << "120"
                                                    << false;
    QTest::newRow("hidden channel 8") << QByteArray("C08=-0.25") << prefix + "C08=-0.25" << 8 << "-0.25" << false;
    // A value with no digits still counts as a reading of its channel, with value 0.
    QTest::newRow("empty value reads 0") << QByteArray("C01=") << prefix + "C01=" << 1 << "0" << false;
    QTest::newRow("no digit value reads 0") << QByteArray("C04=abc") << prefix + "C04=abc" << 4 << "0" << false;
    // A channel line needs a capital C and two digits from 01 to 08 before the "="; any other line
    // is only shown.
    QTest::newRow("channel 9 is no channel") << QByteArray("C09=5") << prefix + "C09=5" << 0 << "" << false;
    QTest::newRow("one digit is no channel") << QByteArray("C1=5") << prefix + "C1=5" << 0 << "" << false;
    QTest::newRow("channel 10 is no channel") << QByteArray("C10=5") << prefix + "C10=5" << 0 << "" << false;
    QTest::newRow("small c is no channel") << QByteArray("c01=5") << prefix + "c01=5" << 0 << "" << false;
    // Bytes above 0x7F are shown as Latin-1 characters.
    QTest::newRow("8-bit text") << QByteArray("\xB5V=\xFF") << prefix + QString::fromLatin1("\xB5V=\xFF") << 0 << ""
                                << false;
}

void TestDeviceSearch::processLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, status);
    QFETCH(int, channel);
    QFETCH(QString, shown);
    QFETCH(bool, found);

    MonitorFixture f;
    // Each row starts from an open port with the search still running.
    f.startAndOpen();
    f.port->inject(line + "\r");

    QCOMPARE(f.view.status(), status);
    QVERIFY(!f.monitor->search().isAwaitingResponse());
    QCOMPARE(f.monitor->search().isSearching(), !found);
    // Only the channel named by the line changes its text; the rest keep "-".
    for (int n = 1; n <= 8; ++n)
        QCOMPARE(f.view.channel(n), n == channel ? shown : QStringLiteral("-"));
    if (channel)
        QCOMPARE(QString::number(f.monitor->MV(channel)), shown);
}

void TestDeviceSearch::identityStopsTheSearch()
{
    MonitorFixture f;
    f.startAndOpen();
    f.port->inject("KVD7351\r");
    QCOMPARE(f.view.colour, StatusColour::Found);
    // The identity received also ends up in the device code text.
    QCOMPARE(f.view.deviceCode, QStringLiteral("Ardelis: uc=KVD7351  pc=labmon"));
    QVERIFY(!f.monitor->search().isSearching());
}

void TestDeviceSearch::identityWithoutSampleTimeRequestsEachTime()
{
    MonitorFixture f;
    f.startAndFind();
    // With a sample time of 0, each identity line sends the reading request "RKA" at once, so two
    // lines give two requests.
    f.port->inject("KVD7351\rKVD7351\r");
    QCOMPARE(f.port->written, QByteArray("RKA\rRKA\r"));
}

void TestDeviceSearch::identityStartsAStoppedSamplingCountTwoTicksEarly()
{
    MonitorFixture f;
    f.writeSampleTime(10);
    f.monitor->start();
    f.monitor->settingsOpened(); // stops the count
    f.monitor->search().InitPort();
    f.port->takeWritten();

    // The identity restarts the stopped count at 8, two below the sample time of 10, and sends
    // nothing yet.
    f.port->inject("KVD7351\r");
    QVERIFY(f.monitor->sampling().isRunning());
    QCOMPARE(f.monitor->sampling().count(), 8);
    QVERIFY(f.port->written.isEmpty());

    // Each tick shows the count and then moves it on. The first tick shows 8 and sends nothing.
    // The second shows 9, brings the count to 10 and sends the request.
    f.monitor->sampling().tick();
    QCOMPARE(f.view.status(), QStringLiteral("STime:10 STimer:8"));
    QVERIFY(f.port->written.isEmpty());
    f.monitor->sampling().tick();
    QCOMPARE(f.view.status(), QStringLiteral("STime:10 STimer:9"));
    QCOMPARE(f.port->written, QByteArray("RKA\r"));

    // A running count is left alone by the next identity line.
    f.port->inject("KVD7351\r");
    QCOMPARE(f.monitor->sampling().count(), 10);
}

void TestDeviceSearch::ucAppThatLooksLikeAChannelLineCountsAsBoth()
{
    MonitorFixture f;
    SettingsRecord record;
    // The application name is set to a text that is also a valid channel line, so the one line
    // both ends the search and sets channel 1.
    record.ucApp = "C01=5";
    f.writeSettings(record);
    f.startAndOpen();
    f.port->inject("C01=5\r");
    QVERIFY(!f.monitor->search().isSearching());
    QCOMPARE(f.view.channel(1), QStringLiteral("5"));
    QCOMPARE(f.view.status(), QStringLiteral("Found: C01=5"));
}

void TestDeviceSearch::overlongLineIsReportedAndTheNextOneHandled()
{
    MonitorFixture f;
    f.startAndFind();

    // Longer than a 16-bit length, still kept: handled as a failure.
    f.port->inject("C01=" + QByteArray(40000, '7') + "\r");
    QCOMPARE(f.view.status(), QStringLiteral("???"));
    QCOMPARE(f.view.channel(1), QStringLiteral("-"));

    // Longer than the line buffer: dropped up to its carriage return.
    f.port->inject(QByteArray(LineAssembler::kMaxLineLength + 10, 'x'));
    f.port->inject("\r");
    QCOMPARE(f.view.status(), QStringLiteral("???"));

    // A normal line after both failures is handled as usual.
    f.port->inject("C02=1.5\r");
    QCOMPARE(f.view.channel(2), QStringLiteral("1.5"));

    // Beyond single precision: "???", the old value stays.
    f.port->inject("C02=1E39\r");
    QCOMPARE(f.view.status(), QStringLiteral("???"));
    QCOMPARE(f.view.channel(2), QStringLiteral("1.5"));
    QCOMPARE(f.monitor->MV(2), 1.5f);
}

void TestDeviceSearch::lostPortIsReportedAndTheSearchResumes()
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
    // Losing the port leaves the last channel value and the device code on screen; only the status
    // turns to the error.
    QCOMPARE(f.view.channel(1), QStringLiteral("3.5"));
    QCOMPARE(f.view.deviceCode, QStringLiteral("Ardelis: uc=KVD7351  pc=labmon"));

    // The instrument is back: the next tick reopens the port and finds it again.
    f.monitor->search().InitPort();
    QVERIFY(f.port->portOpen());
    // takeWritten returns and clears the written bytes, so only this query is compared.
    QCOMPARE(f.port->takeWritten(), QByteArray("I?\r"));
    f.port->inject("KVD7351\r");
    QVERIFY(!f.monitor->search().isSearching());
    QCOMPARE(f.view.colour, StatusColour::Found);
}

void TestDeviceSearch::resetReachesOnlyTheFirstFourChannels()
{
    MonitorFixture f;
    f.monitor->start();
    f.monitor->resetChannel(3); // port still closed: dropped quietly
    QVERIFY(f.port->written.isEmpty());

    f.startAndFind();
    f.port->inject("C03=2\r");
    // Channel 3 gets "C03=0". Channel 6 sends nothing, since resets reach channels 1 to 4 only.
    f.monitor->resetChannel(3);
    f.monitor->resetChannel(6);
    QCOMPARE(f.port->written, QByteArray("C03=0\r"));
    QCOMPARE(f.view.channel(3), QStringLiteral("2")); // the display waits for the instrument
}

QTEST_GUILESS_MAIN(TestDeviceSearch)
#include "tst_device_search.moc"
