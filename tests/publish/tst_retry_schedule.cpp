// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "publish/retry_schedule.h"

#include <QList>
#include <QTest>

using namespace std::chrono_literals;

class TestRetrySchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pausesDoubleUpToTheLongest_data();
    void pausesDoubleUpToTheLongest();
    void aWorkingConnectionStartsOver();
};

void TestRetrySchedule::pausesDoubleUpToTheLongest_data()
{
    QTest::addColumn<RetrySchedule>("schedule");
    QTest::addColumn<QList<qint64>>("pausesMs");

    QTest::newRow("production: 1 s doubling to 60 s")
        << RetrySchedule() << QList<qint64>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
    QTest::newRow("short, for tests") << RetrySchedule(100ms, 500ms) << QList<qint64>{100, 200, 400, 500, 500};
    QTest::newRow("longest below the first") << RetrySchedule(2s, 1s) << QList<qint64>{2000, 2000};
    QTest::newRow("no pause is still a pause") << RetrySchedule(0ms, 0ms) << QList<qint64>{1, 1, 1};
}

void TestRetrySchedule::pausesDoubleUpToTheLongest()
{
    QFETCH(RetrySchedule, schedule);
    QFETCH(QList<qint64>, pausesMs);

    QList<qint64> pauses;
    for (qsizetype i = 0; i < pausesMs.size(); ++i)
        pauses.append(schedule.next().count());
    QCOMPARE(pauses, pausesMs);
}

void TestRetrySchedule::aWorkingConnectionStartsOver()
{
    RetrySchedule schedule;
    for (int i = 0; i < 10; ++i)
        schedule.next();
    schedule.reset();
    QCOMPARE(schedule.next(), 1000ms);
    QCOMPARE(schedule.next(), 2000ms);
}

QTEST_APPLESS_MAIN(TestRetrySchedule)
#include "tst_retry_schedule.moc"
