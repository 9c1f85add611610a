// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "publish/retry_schedule.h"

#include <QList>
#include <QSet>
#include <QTest>

using namespace std::chrono_literals;

class TestRetrySchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ceilingsDoubleUpToTheLongest_data();
    void ceilingsDoubleUpToTheLongest();
    void aWorkingConnectionStartsOver();
    void pausesStayWithinTheirCeiling();
    void fiftySchedulesSpreadOut();
};

void TestRetrySchedule::ceilingsDoubleUpToTheLongest_data()
{
    QTest::addColumn<qint64>("firstMs");
    QTest::addColumn<qint64>("longestMs");
    QTest::addColumn<QList<qint64>>("pausesMs");

    QTest::newRow("production: 1 s doubling to 60 s")
        << qint64(1000) << qint64(60000) << QList<qint64>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
    QTest::newRow("short, for tests") << qint64(100) << qint64(500) << QList<qint64>{100, 200, 400, 500, 500};
    QTest::newRow("longest below the first") << qint64(2000) << qint64(1000) << QList<qint64>{2000, 2000};
    QTest::newRow("no pause is still a pause") << qint64(0) << qint64(0) << QList<qint64>{1, 1, 1};
}

void TestRetrySchedule::ceilingsDoubleUpToTheLongest()
{
    QFETCH(qint64, firstMs);
    QFETCH(qint64, longestMs);
    QFETCH(QList<qint64>, pausesMs);

    RetrySchedule schedule(RetrySchedule::Delay{firstMs}, RetrySchedule::Delay{longestMs}, &RetrySchedule::drawHighest);
    QList<qint64> pauses;
    for (qsizetype i = 0; i < pausesMs.size(); ++i)
        pauses.append(schedule.next().count());
    QCOMPARE(pauses, pausesMs);
}

void TestRetrySchedule::aWorkingConnectionStartsOver()
{
    RetrySchedule schedule(RetrySchedule::kFirstDelay, RetrySchedule::kLongestDelay, &RetrySchedule::drawHighest);
    for (int i = 0; i < 10; ++i)
        schedule.next();
    schedule.reset();
    QCOMPARE(schedule.next(), 1000ms);
    QCOMPARE(schedule.next(), 2000ms);
}

void TestRetrySchedule::pausesStayWithinTheirCeiling()
{
    // A draw that strays is held to the bounds: never a tight loop, never beyond the ceiling.
    for (const qint64 strayed : {qint64(-5), qint64(0), qint64(1'000'000)}) {
        RetrySchedule schedule(RetrySchedule::kFirstDelay, RetrySchedule::kLongestDelay, [strayed](qint64) { return strayed; });
        const QList<qint64> ceilings{1000, 2000, 4000};
        for (const qint64 ceiling : ceilings) {
            const qint64 pause = schedule.next().count();
            QVERIFY2(pause >= 1 && pause <= ceiling, qPrintable(QString::number(pause)));
        }
    }
}

void TestRetrySchedule::fiftySchedulesSpreadOut()
{
    // Fifty monitors lose one broker at the same moment: their retries must not come in step.
    constexpr int kSchedules = 50;
    QList<RetrySchedule> schedules(kSchedules);
    for (int attempt = 0; attempt < 7; ++attempt) {
        const qint64 ceiling = std::min<qint64>(1000LL << attempt, 60000);
        QSet<qint64> distinct;
        qint64 earliest = ceiling;
        qint64 latest = 0;
        for (RetrySchedule &schedule : schedules) {
            const qint64 pause = schedule.next().count();
            QVERIFY(pause >= 1 && pause <= ceiling);
            distinct.insert(pause);
            earliest = std::min(earliest, pause);
            latest = std::max(latest, pause);
        }
        // Uniform draws: nearly all differ, and they cover most of the span (the chance that fifty
        // fall within half of it is below 1e-13).
        QVERIFY2(distinct.size() >= kSchedules * 3 / 4, qPrintable(QString::number(distinct.size())));
        QVERIFY2(latest - earliest > ceiling / 2, qPrintable(QStringLiteral("%1..%2").arg(earliest).arg(latest)));
    }
}

QTEST_APPLESS_MAIN(TestRetrySchedule)
#include "tst_retry_schedule.moc"
