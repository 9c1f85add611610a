// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_fixture.h"

#include <QTest>

using namespace std::chrono_literals;

// When a value stops being current, and what the window and the record hear of it.
class TestChannelFreshness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesAgeWithTheSampleTime_data();
    void valuesAgeWithTheSampleTime();
    void everyValueGoesStaleWhenThePortGoes_data();
    void everyValueGoesStaleWhenThePortGoes();
    void aReadingMakesItsChannelFreshAgain();
    void lastReadingTimeAndAgeForTheTooltip();
};

void TestChannelFreshness::valuesAgeWithTheSampleTime_data()
{
    QTest::addColumn<int>("sampleTime");
    QTest::addColumn<int>("staleAfterSeconds"); // 0: never by age alone

    // Two whole cycles without a reading of the channel: 2 x (sample time + 8) seconds.
    QTest::newRow("STime 3") << 3 << 22;
    QTest::newRow("STime 10") << 10 << 36;
    QTest::newRow("STime 0: no cycle, no ageing") << 0 << 0;
}

void TestChannelFreshness::valuesAgeWithTheSampleTime()
{
    QFETCH(int, sampleTime);
    QFETCH(int, staleAfterSeconds);
    MonitorFixture f;
    f.writeSampleTime(qint16(sampleTime));
    f.startAndFind();
    f.port->inject("C01=1.5\rC02=2\r");
    f.observer.items.clear();

    // Channel 2 keeps coming; channel 1 falls silent; channel 3 never had a reading.
    const int limit = staleAfterSeconds ? staleAfterSeconds : 600;
    for (int second = 1; second <= limit + 1; ++second) {
        f.pass(1s);
        f.port->inject("C02=2\r");
        f.monitor->freshness().tick();
        const bool shouldBeStale = staleAfterSeconds && second > staleAfterSeconds;
        QVERIFY2(f.view.stale[0] == shouldBeStale, qPrintable(QStringLiteral("after %1 s").arg(second)));
    }
    QVERIFY(!f.view.stale[1]);
    QVERIFY(!f.view.stale[2]);
    QCOMPARE(f.view.channel(3), QStringLiteral("-"));
    QCOMPARE(f.observer.untimed().filter(QStringLiteral("event")),
             staleAfterSeconds ? QStringList{QStringLiteral("event stale 1")} : QStringList{});
    QCOMPARE(f.view.channel(1), QStringLiteral("1.5")); // a stale value stays on screen
}

void TestChannelFreshness::everyValueGoesStaleWhenThePortGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("port lost") << "lost";
    QTest::newRow("new search after a save") << "save";
}

void TestChannelFreshness::everyValueGoesStaleWhenThePortGoes()
{
    QFETCH(QString, how);
    MonitorFixture f;
    f.startAndFind(); // sample time 0: no ageing, only the port decides
    f.port->inject("C01=1\rC04=4\rC06=6\r");
    f.observer.items.clear();

    if (how == QLatin1String("lost")) {
        f.port->fail(8020);
        QCOMPARE(f.observer.untimed(), (QStringList{"event port lost", "event stale 1", "event stale 4",
                                                    "event stale 6", "event port error 8020"}));
    } else {
        QVERIFY(f.monitor->saveSettings(f.monitor->settings()).isEmpty());
        QCOMPARE(f.observer.untimed(),
                 (QStringList{"event settings saved", "event stale 1", "event stale 4", "event stale 6"}));
    }
    for (int channel : {1, 4, 6})
        QVERIFY(f.view.stale[std::size_t(channel - 1)]);
    for (int channel : {2, 3, 5, 7, 8})
        QVERIFY(!f.view.stale[std::size_t(channel - 1)]); // never read: nothing to flag
}

void TestChannelFreshness::aReadingMakesItsChannelFreshAgain()
{
    MonitorFixture f;
    f.startAndFind();
    f.port->inject("C01=1\rC02=2\r");
    f.port->fail(8020);
    f.monitor->search().searchTick();
    f.port->inject("KVD7351\r");
    f.observer.items.clear();

    f.port->inject("C02=2.5\r");

    // The channel turns fresh before its reading, so that the record tells it in that order.
    QCOMPARE(f.observer.untimed(), (QStringList{"event fresh 2", "reading 2 2.5"}));
    QVERIFY(!f.view.stale[1]);
    QVERIFY(f.view.stale[0]);
}

void TestChannelFreshness::lastReadingTimeAndAgeForTheTooltip()
{
    MonitorFixture f;
    f.startAndFind();
    QVERIFY(!f.monitor->freshness().lastReadingUtcMs(1));
    const qint64 readAt = f.utcMs;
    f.port->inject("C01=1\r");
    f.pass(3min);

    QCOMPARE(f.monitor->freshness().lastReadingUtcMs(1), readAt);
    QVERIFY(!f.monitor->freshness().lastReadingUtcMs(2));
}

QTEST_GUILESS_MAIN(TestChannelFreshness)
#include "tst_channel_freshness.moc"
