// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_fixture.h"

#include <QTest>

// The sampling count, tick by tick: what the status shows, when the request goes out and when the
// window is locked.
class TestSamplingCycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneCycleTickByTick_data();
    void oneCycleTickByTick();
    void requestGoesOutBeforeTheInstrumentIsFound();
    void loweredSampleTimeStartsAFreshCycle();
    void sampleTimeAtTheTopOfTheRangeCompletesItsCycle();
    void loadingStartsAndStopsTheCount_data();
    void loadingStartsAndStopsTheCount();
    void stoppingDuringTheLockedWindowReleasesIt_data();
    void stoppingDuringTheLockedWindowReleasesIt();
};

// The sample time 1 puts the request on the first tick of each cycle, so the request and the start
// of the lock fall on the same tick as the cycle's start.
void TestSamplingCycle::oneCycleTickByTick_data()
{
    QTest::addColumn<int>("sampleTime");
    QTest::newRow("STime 10") << 10;
    QTest::newRow("STime 1") << 1;
    QTest::newRow("STime 3") << 3;
}

// After each tick the status shows the count, which runs from 0 to sampleTime + 7 and then wraps.
// The request and the lock come on the tick that shows sampleTime - 1, and the release comes on
// the last tick. For sample time 3 the cycle is 11 ticks: the request goes out at shown 2, the
// input stays locked for shown 2 to 9, and shown 10 gives Ready with the input free.
void TestSamplingCycle::oneCycleTickByTick()
{
    QFETCH(int, sampleTime);
    MonitorFixture f;
    f.writeSampleTime(qint16(sampleTime));
    f.startAndFind();
    QVERIFY(f.monitor->sampling().isRunning());
    // Found is set here, so a later Sampling or Ready can only have come from a tick.
    f.view.colour = StatusColour::Found;

    const int cycle = sampleTime + 8;
    // A second round checks that the wrap after the release starts the same cycle over from 0.
    for (int round = 0; round < 2; ++round) {
        for (int shown = 0; shown < cycle; ++shown) {
            const QString context = QStringLiteral("round %1, tick showing %2").arg(round).arg(shown);
            f.monitor->sampling().tick();
            QVERIFY2(f.view.status() == QStringLiteral("STime:%1 STimer:%2").arg(sampleTime).arg(shown),
                     qPrintable(context + QLatin1String(": ") + f.view.status()));

            const bool request = shown + 1 == sampleTime;
            const bool release = shown + 1 == cycle;
            // The lock begins with the request and ends on the releasing tick, which is itself
            // already unlocked.
            const bool locked = shown + 1 >= sampleTime && !release;
            QVERIFY2(f.port->takeWritten() == (request ? QByteArray("RKA\r") : QByteArray()), qPrintable(context));
            QVERIFY2(f.view.inputEnabled == !locked, qPrintable(context));
            if (request)
                QVERIFY2(f.view.colour == StatusColour::Sampling, qPrintable(context));
            if (release)
                QVERIFY2(f.view.colour == StatusColour::Ready, qPrintable(context));
        }
    }
}

// startAndOpen leaves the search running, yet with sample time 1 the first tick must still send
// the request.
void TestSamplingCycle::requestGoesOutBeforeTheInstrumentIsFound()
{
    MonitorFixture f;
    f.writeSampleTime(1);
    f.startAndOpen();

    f.monitor->sampling().tick();
    QCOMPARE(f.port->written, QByteArray("RKA\r"));
    QVERIFY(f.monitor->search().isSearching());
}

// A count of 50 under sample time 100 is still mid-cycle; lowering the sample time to 2 makes the
// cycle 10 ticks, which the count is already past.
void TestSamplingCycle::loweredSampleTimeStartsAFreshCycle()
{
    MonitorFixture f;
    SettingsRecord record;
    record.sampleTime = 100;
    f.writeSettings(record);
    f.monitor->start();
    for (int i = 0; i < 50; ++i)
        f.monitor->sampling().tick();

    record.sampleTime = 2;
    QVERIFY(f.monitor->saveSettings(record).isEmpty());
    QCOMPARE(f.monitor->sampling().count(), 50); // a save does not touch the count

    // The count of 50 is not below the new cycle of 10, so the next tick restarts it and shows 0.
    f.monitor->sampling().tick();
    QCOMPARE(f.view.status(), QStringLiteral("STime:2 STimer:0"));
    f.monitor->search().searchTick();
    // Whatever was written up to here, including anything from the search tick, is discarded so
    // that only the next tick's output is checked.
    f.port->takeWritten();
    // This is the second tick of the fresh cycle and shows 1, and 1 + 1 reaches the sample time of
    // 2.
    f.monitor->sampling().tick();
    QCOMPARE(f.port->written, QByteArray("RKA\r"));
}

// 32767 is the largest qint16 sample time, so the count has to run past it to 32767 + 7 = 32774
// before it wraps.
void TestSamplingCycle::sampleTimeAtTheTopOfTheRangeCompletesItsCycle()
{
    MonitorFixture f;
    f.writeSampleTime(32767);
    f.startAndOpen();

    // The ticks show 0 to 32766, and the last of them reaches the sample time and sends the
    // request.
    for (int i = 0; i < 32767; ++i)
        f.monitor->sampling().tick();
    QCOMPARE(f.port->takeWritten(), QByteArray("RKA\r"));
    QVERIFY(!f.view.inputEnabled);
    for (int i = 0; i < 8; ++i)
        f.monitor->sampling().tick();
    QCOMPARE(f.view.status(), QStringLiteral("STime:32767 STimer:32774"));
    QVERIFY(f.view.inputEnabled);
    QCOMPARE(f.view.colour, StatusColour::Ready);
    // One more tick wraps the count to 0, which proves the cycle ended at 32775 ticks.
    f.monitor->sampling().tick();
    QCOMPARE(f.view.status(), QStringLiteral("STime:32767 STimer:0"));
}

void TestSamplingCycle::loadingStartsAndStopsTheCount_data()
{
    QTest::addColumn<bool>("runningBefore");
    QTest::addColumn<int>("sampleTime");
    QTest::addColumn<bool>("runningAfter");
    // Loading 0 stops the count, loading a positive value starts it, and a negative value leaves
    // the count as it was.
    QTest::newRow("0 stops") << true << 0 << false;
    QTest::newRow("5 starts") << false << 5 << true;
    QTest::newRow("-5 leaves it running") << true << -5 << true;
    QTest::newRow("-5 leaves it stopped") << false << -5 << false;
}

void TestSamplingCycle::loadingStartsAndStopsTheCount()
{
    QFETCH(bool, runningBefore);
    QFETCH(int, sampleTime);
    QFETCH(bool, runningAfter);
    MonitorFixture f;
    SettingsRecord record;
    // Sample time 7 gives a running count to begin with and 0 gives a stopped one.
    record.sampleTime = runningBefore ? 7 : 0;
    f.writeSettings(record);
    f.monitor->start();
    QCOMPARE(f.monitor->sampling().isRunning(), runningBefore);

    record.sampleTime = qint16(sampleTime);
    f.writeSettings(record);
    f.monitor->reloadAndSearch();
    QCOMPARE(f.monitor->sampling().isRunning(), runningAfter);
}

void TestSamplingCycle::stoppingDuringTheLockedWindowReleasesIt_data()
{
    QTest::addColumn<bool>("byLoadingSampleTimeZero"); // else the settings panel opens
    QTest::newRow("settings panel opens") << false;
    QTest::newRow("sample time 0 loaded") << true;
}

void TestSamplingCycle::stoppingDuringTheLockedWindowReleasesIt()
{
    QFETCH(bool, byLoadingSampleTimeZero);
    MonitorFixture f;
    f.writeSampleTime(3);
    f.startAndFind();
    // With sample time 3 the lock starts on the third tick, so five ticks leave the count locked
    // and short of its release at the eleventh tick.
    for (int tick = 0; tick < 5; ++tick)
        f.monitor->sampling().tick();
    QVERIFY(!f.view.inputEnabled); // two ticks into the locked window

    // Both ways of stopping must also unlock the input, since the releasing tick will not come.
    if (byLoadingSampleTimeZero) {
        f.writeSampleTime(0);
        f.monitor->reloadAndSearch();
    } else {
        f.monitor->settingsOpened();
    }

    QVERIFY(!f.monitor->sampling().isRunning());
    QVERIFY(f.view.inputEnabled);
}

QTEST_GUILESS_MAIN(TestSamplingCycle)
#include "tst_sampling_cycle.moc"
