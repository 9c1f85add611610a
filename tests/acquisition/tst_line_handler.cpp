// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_fixture.h"

#include <QTest>

// What every received line does: the status line, the identification, the channel values.
class TestLineHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineIsShownAndActedOn_data();
    void lineIsShownAndActedOn();
    void identityWithoutSampleTimeRequestsEachTime();
    void identityStartsAStoppedSamplingCountTwoTicksEarly();
    void ucAppThatLooksLikeAChannelLineCountsAsBoth();
    void overlongLineIsReportedAndTheNextOneHandled();
    void resetReachesOnlyTheFirstFourChannels();
};

void TestLineHandler::lineIsShownAndActedOn_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("channel"); // 0: no value shown
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("found");

    // Lines other than the identity are shown after this prefix, with port 1 and 9600 baud from
    // the default settings.
    const QString prefix = QStringLiteral("COM:1 Baud:9600 COM data: ");
    QTest::newRow("identity") << QByteArray("KVD7351") << "Found: KVD7351" << 0 << "" << true;
    // The identity is matched with its case; in small letters the line is only shown and the
    // search goes on.
    QTest::newRow("identity in small letters") << QByteArray("kvd7351") << prefix + "kvd7351" << 0 << "" << false;
    QTest::newRow("channel 3") << QByteArray("C03=7.25") << prefix + "C03=7.25" << 3 << "7.25" << false;
    QTest::newRow("value with unit") << QByteArray("C01=12.5V") << prefix + "C01=12.5V" << 1 << "12.5" << false;
    // Blanks are skipped and the exponent applied, so " 1 2E1" reads 12 x 10 = 120.
    QTest::newRow("value with blanks and exponent") << QByteArray("C02= 1 2E1") << prefix + "C02= 1 2E1" << 2 << "120"
                                                    << false;
    QTest::newRow("hidden channel 8") << QByteArray("C08=-0.25") << prefix + "C08=-0.25" << 8 << "-0.25" << false;
    // An empty or digitless value still counts as a reading of its channel, with value 0.
    QTest::newRow("empty value reads 0") << QByteArray("C01=") << prefix + "C01=" << 1 << "0" << false;
    QTest::newRow("no digit value reads 0") << QByteArray("C04=abc") << prefix + "C04=abc" << 4 << "0" << false;
    // A channel line needs a capital C and two digits from 01 to 08 before the "="; anything else
    // is only shown.
    QTest::newRow("channel 9 is no channel") << QByteArray("C09=5") << prefix + "C09=5" << 0 << "" << false;
    QTest::newRow("one digit is no channel") << QByteArray("C1=5") << prefix + "C1=5" << 0 << "" << false;
    QTest::newRow("channel 10 is no channel") << QByteArray("C10=5") << prefix + "C10=5" << 0 << "" << false;
    QTest::newRow("small c is no channel") << QByteArray("c01=5") << prefix + "c01=5" << 0 << "" << false;
    QTest::newRow("8-bit text") << QByteArray("\xB5V=\xFF") << prefix + QString::fromLatin1("\xB5V=\xFF") << 0 << ""
                                << false;
}

void TestLineHandler::lineIsShownAndActedOn()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, status);
    QFETCH(int, channel);
    QFETCH(QString, shown);
    QFETCH(bool, found);

    MonitorFixture f;
    f.startAndOpen();
    f.port->inject(line + "\r");

    QCOMPARE(f.view.status(), status);
    // Any line, known or not, ends the wait for an answer to the query.
    QVERIFY(!f.monitor->search().isAwaitingResponse());
    QCOMPARE(f.monitor->search().isSearching(), !found);
    for (int n = 1; n <= 8; ++n)
        QCOMPARE(f.view.channel(n), n == channel ? shown : QStringLiteral("-"));
    if (channel)
        QCOMPARE(QString::number(f.monitor->value(channel)), shown);
}

void TestLineHandler::identityWithoutSampleTimeRequestsEachTime()
{
    MonitorFixture f;
    f.startAndFind();
    // With a sample time of 0, each identity line sends "RKA" at once, one request per line.
    f.port->inject("KVD7351\rKVD7351\r");
    QCOMPARE(f.port->written, QByteArray("RKA\rRKA\r"));
}

void TestLineHandler::identityStartsAStoppedSamplingCountTwoTicksEarly()
{
    MonitorFixture f;
    f.writeSampleTime(10);
    f.monitor->start();
    f.monitor->settingsOpened(); // stops the count
    f.monitor->search().searchTick();
    f.port->takeWritten();

    // A stopped count restarts at 8, two below the sample time of 10, and nothing is sent yet.
    f.port->inject("KVD7351\r");
    QVERIFY(f.monitor->sampling().isRunning());
    QCOMPARE(f.monitor->sampling().count(), 8);
    QVERIFY(f.port->written.isEmpty());

    // The first tick shows 8 and sends nothing. The second shows 9, brings the count to 10 and
    // sends the request.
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

void TestLineHandler::ucAppThatLooksLikeAChannelLineCountsAsBoth()
{
    MonitorFixture f;
    SettingsRecord record;
    // An application name that is also a valid channel line makes one line both end the search and
    // set channel 1.
    record.applicationName = "C01=5";
    f.writeSettings(record);
    f.startAndOpen();
    f.port->inject("C01=5\r");
    QVERIFY(!f.monitor->search().isSearching());
    QCOMPARE(f.view.channel(1), QStringLiteral("5"));
    QCOMPARE(f.view.status(), QStringLiteral("Found: C01=5"));
}

void TestLineHandler::overlongLineIsReportedAndTheNextOneHandled()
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
    // 1E39 exceeds the largest float, about 3.4E38, so channel 2 keeps 1.5 in both its text and
    // its value.
    QCOMPARE(f.view.status(), QStringLiteral("???"));
    QCOMPARE(f.view.channel(2), QStringLiteral("1.5"));
    QCOMPARE(f.monitor->value(2), 1.5f);
}

void TestLineHandler::resetReachesOnlyTheFirstFourChannels()
{
    MonitorFixture f;
    f.monitor->start();
    f.monitor->resetChannel(3); // port still closed: dropped quietly
    QVERIFY(f.port->written.isEmpty());

    f.startAndFind();
    f.port->inject("C03=2\r");
    f.monitor->resetChannel(3);
    f.monitor->resetChannel(6);
    // Only channel 3's reset is sent; channel 6 lies beyond the first four.
    QCOMPARE(f.port->written, QByteArray("C03=0\r"));
    QCOMPARE(f.view.channel(3), QStringLiteral("2")); // the display waits for the instrument
}

QTEST_GUILESS_MAIN(TestLineHandler)
#include "tst_line_handler.moc"
