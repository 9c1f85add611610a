// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "history/recorded_days.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <optional>

using Days = QList<QDate>;

// Each row builds a fresh RecordedDays from kRecorded. That list is unsorted, holds the 4th twice
// and ends in an invalid QDate(), so every expectation below also tests how the class treats such
// input.
class TestRecordedDays : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void previousAndNextSkipDaysWithoutRecords_data();
    void previousAndNextSkipDaysWithoutRecords();
    void aSpanTakesTheDaysWithRecordsInIt_data();
    void aSpanTakesTheDaysWithRecordsInIt();
    void aSpanRunsFromLocalMidnightToLocalMidnight();
};

namespace {

// The record of a fortnight with holes: the monitor was off over a weekend and on the 10th.
const Days kRecorded{QDate(2026, 12, 13), QDate(2026, 12, 1), QDate(2026, 12, 4), QDate(2026, 12, 4),
                     QDate(2026, 12, 7),  QDate(2026, 12, 8), QDate(2026, 12, 11), QDate()};

} // namespace

// before(from) and after(from) give the nearest recorded day strictly on either side of from, or
// an empty optional when there is none.
void TestRecordedDays::previousAndNextSkipDaysWithoutRecords_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<std::optional<QDate>>("previous");
    QTest::addColumn<std::optional<QDate>>("next");

    // The 5th and 6th have no records, so the day before the 7th is the 4th.
    QTest::newRow("over the weekend") << QDate(2026, 12, 7) << std::optional(QDate(2026, 12, 4))
                                      << std::optional(QDate(2026, 12, 8));
    // from need not be recorded itself: the 10th has no records, yet its neighbours are still
    // found (the 8th and the 11th, since the 9th is absent too).
    QTest::newRow("from a day without records") << QDate(2026, 12, 10) << std::optional(QDate(2026, 12, 8))
                                                << std::optional(QDate(2026, 12, 11));
    // Nothing comes before the 1st, so the invalid QDate() in kRecorded is never given as a
    // previous day.
    QTest::newRow("the first day") << QDate(2026, 12, 1) << std::optional<QDate>() << std::optional(QDate(2026, 12, 4));
    QTest::newRow("the last day") << QDate(2026, 12, 13) << std::optional(QDate(2026, 12, 11)) << std::optional<QDate>();
    // A day past the whole record still finds the last recorded day, the 13th, behind it.
    QTest::newRow("after the last day") << QDate(2027, 1, 5) << std::optional(QDate(2026, 12, 13))
                                        << std::optional<QDate>();
}

void TestRecordedDays::previousAndNextSkipDaysWithoutRecords()
{
    QFETCH(QDate, from);
    QFETCH(std::optional<QDate>, previous);
    QFETCH(std::optional<QDate>, next);

    const RecordedDays days(kRecorded);
    // Two empty optionals compare equal, so rows with no neighbour pass only when the result is
    // empty too.
    QCOMPARE(days.before(from), previous);
    QCOMPARE(days.after(from), next);
}

// within(first, dayCount) yields the recorded days among the dayCount days starting at first, in
// order.
void TestRecordedDays::aSpanTakesTheDaysWithRecordsInIt_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<int>("dayCount");
    QTest::addColumn<Days>("expected");

    QTest::newRow("one day") << QDate(2026, 12, 8) << 1 << Days{QDate(2026, 12, 8)};
    // From the 5th, seven days cover the 5th through the 11th. Of those, only the 7th, 8th and
    // 11th are recorded.
    QTest::newRow("a week with holes") << QDate(2026, 12, 5) << 7
                                       << Days{QDate(2026, 12, 7), QDate(2026, 12, 8), QDate(2026, 12, 11)};
    QTest::newRow("a day without records") << QDate(2026, 12, 10) << 1 << Days{};
    // A count of 0 is taken as one day, and the 4th comes back once even though kRecorded lists it
    // twice.
    QTest::newRow("no days at all is one day") << QDate(2026, 12, 4) << 0 << Days{QDate(2026, 12, 4)};
    // 400 days from the 12th run far past the data, and only the 13th lies in it.
    QTest::newRow("past the last day") << QDate(2026, 12, 12) << 400 << Days{QDate(2026, 12, 13)};
}

void TestRecordedDays::aSpanTakesTheDaysWithRecordsInIt()
{
    QFETCH(QDate, first);
    QFETCH(int, dayCount);
    QFETCH(Days, expected);

    QCOMPARE(RecordedDays(kRecorded).within(first, dayCount), expected);
}

// spanUtcMs(first, count) gives the UTC milliseconds from local midnight of first to local
// midnight count days later.
void TestRecordedDays::aSpanRunsFromLocalMidnightToLocalMidnight()
{
    // Summer time ends in Berlin on 25 October 2026: that day has 25 hours.
    const QTimeZone berlin("Europe/Berlin");
#ifndef Q_OS_UNIX
    // Elsewhere than Unix, the TZ set in main does not change the zone, so the test can only run
    // where the system is already in Berlin.
    if (QTimeZone::systemTimeZoneId() != "Europe/Berlin")
        QSKIP("TZ sets the local time zone of a Unix process only");
#endif
    // Checks that the TZ set in main took effect before any span is measured.
    QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
    const auto [fromMs, toMs] = RecordedDays::spanUtcMs(QDate(2026, 10, 24), 2);
    // The span starts at Berlin's midnight of the 24th, still in summer time, not at UTC midnight.
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(fromMs, berlin), QDateTime(QDate(2026, 10, 24), QTime(0, 0), berlin));
    // The 24th has 24 hours and the 25th has 25, so the span is 49 h, which is 176,400,000 ms. A
    // fixed 48 h per two days would fail here.
    QCOMPARE(toMs - fromMs, qint64(49) * 3600 * 1000);
}

// TZ must be set before QCoreApplication exists, so that local time is Berlin's for every test.
int main(int argc, char **argv)
{
    // Days are local days: this zone's, with its change of summer time.
    qputenv("TZ", "Europe/Berlin");
    QCoreApplication app(argc, argv);
    TestRecordedDays test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_recorded_days.moc"
