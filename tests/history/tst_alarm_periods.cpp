// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "history/alarm_periods.h"

#include <QStringList>
#include <QTest>

namespace {

// Row times are in seconds from kMidnight, negative for the day before; kSecond turns them into
// milliseconds.
constexpr qint64 kSecond = 1000;
// 2026-12-13 00:00 UTC: the midnight the two day files meet at.
constexpr qint64 kMidnight = 1'797'120'000'000;

// Feeds rows written as "<seconds from midnight> <channel> <what>", where <what> is "reading" or an
// event's text; "file" starts the rows of another day file.
void feed(AlarmPeriods &periods, const QStringList &rows)
{
    // "file" calls startPart and is not parsed as a row.
    for (const QString &row : rows) {
        if (row == QLatin1String("file")) {
            periods.startPart();
            continue;
        }
        const QStringList words = row.split(u' ');
        // Example: "-30 1 alarm high" gives kMidnight - 30000 ms, channel 1 and "alarm high".
        const qint64 utcMs = kMidnight + words[0].toLongLong() * kSecond;
        const int channel = words[1].toInt();
        // The remaining words are joined again so that event texts of several words are parsed
        // whole.
        const QString what = words.mid(2).join(u' ');
        if (what == QLatin1String("reading")) {
            // A reading only moves time forward; no value is passed.
            periods.passTime(utcMs);
            continue;
        }
        const std::optional<MonitorEvent> event = MonitorEvent::fromText(what, channel);
        // A failed check returns from feed only; the test is already marked failed when the
        // comparison after it runs.
        QVERIFY2(event, qPrintable(what));
        periods.take(utcMs, *event);
    }
}

// "1: -10..30; 2: 15..40" in seconds from midnight, channels without periods left out.
QString written(const AlarmPeriods &periods)
{
    QStringList channels;
    // Only channels 1 to kChannelCount are listed, so events on channel 0 such as started and
    // stopped show no period of their own.
    for (int channel = 1; channel <= AlarmPeriods::kChannelCount; ++channel) {
        QStringList spans;
        // Integer division; the test times are whole seconds, so it is exact.
        for (const AlarmPeriods::Period &period : periods.periods(channel))
            spans.append(QStringLiteral("%1..%2").arg((period.fromUtcMs - kMidnight) / kSecond)
                             .arg((period.toUtcMs - kMidnight) / kSecond));
        if (!spans.isEmpty())
            channels.append(QStringLiteral("%1: %2").arg(channel).arg(spans.join(QLatin1String(", "))));
    }
    // Empty when no channel has a period, as the row that expects "" requires.
    return channels.join(QLatin1String("; "));
}

} // namespace

class TestAlarmPeriods : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void periodsFromTheRecord_data();
    void periodsFromTheRecord();
    void partsReadApartJoinWhereTheyMeet();
};

void TestAlarmPeriods::periodsFromTheRecord_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("periods");

    // Readings before the rise and after the clear do not widen the period: high at 10, cleared at
    // 30, so 10..30.
    QTest::newRow("rise and clear") << QStringList{"file", "-5 1 reading", "10 1 alarm high", "20 1 reading",
                                                   "30 1 alarm cleared", "40 1 reading"}
                                    << "1: 10..30";
    // An alarm that is still active ends at the newest row of any channel: 50 comes from channel
    // 2's reading.
    QTest::newRow("rise with no clear yet runs to the newest row")
        << QStringList{"file", "0 1 reading", "10 1 alarm low", "20 1 reading", "50 2 reading"} << "1: 10..50";
    // An acknowledgement while the alarm is active neither ends the period nor starts a new one.
    QTest::newRow("acknowledged while active, then cleared")
        << QStringList{"file", "10 1 alarm high", "15 1 alarm acknowledged", "30 1 alarm cleared", "40 1 reading"}
        << "1: 10..30";
    // An acknowledgement after the clear does not extend the period past 30.
    QTest::newRow("latched: cleared, then acknowledged")
        << QStringList{"file", "10 1 alarm high", "30 1 alarm cleared", "45 1 alarm acknowledged", "60 1 reading"}
        << "1: 10..30";
    // Stale, no data and fresh leave the alarm active until its clear at 40.
    QTest::newRow("no data keeps it active")
        << QStringList{"file", "10 1 alarm high", "20 1 stale", "20 1 alarm no data", "35 1 fresh",
                       "40 1 alarm cleared"}
        << "1: 10..40";
    // startPart between the two files does not cut the alarm, so one period runs from -30 to 90.
    QTest::newRow("across midnight, two day files")
        << QStringList{"file", "-100 1 reading", "-30 1 alarm high", "-1 1 reading", "file", "1 1 reading",
                       "90 1 alarm cleared"}
        << "1: -30..90";
    QTest::newRow("channels interleaved")
        << QStringList{"file", "10 1 alarm high", "15 2 alarm low", "20 1 alarm cleared", "25 3 alarm high",
                       "30 2 alarm cleared", "35 1 alarm high", "40 3 reading", "45 1 alarm cleared"}
        << "1: 10..20, 35..45; 2: 15..30; 3: 25..45";
    // A clear with no rise before it dates the period from the file's first row, 100, even though
    // that row is another channel's.
    QTest::newRow("file starting mid-alarm: a clear without its rise")
        << QStringList{"file", "100 4 reading", "150 1 reading", "200 1 alarm cleared"} << "1: 100..200";
    // Likewise, no data without a rise starts at the first row and runs to the newest row, 150.
    QTest::newRow("file starting mid-alarm: no data without its rise")
        << QStringList{"file", "100 1 reading", "120 1 alarm no data", "150 1 reading"} << "1: 100..150";
    // An acknowledgement on its own starts no period, so nothing is written.
    QTest::newRow("acknowledgement alone is no alarm")
        << QStringList{"file", "100 1 reading", "120 1 alarm acknowledged", "150 1 reading"} << "";
    // Stopped at 30 ends both channels' open periods at that time.
    QTest::newRow("stopped ends the run's alarms")
        << QStringList{"file", "10 1 alarm high", "20 2 alarm low", "30 0 stopped", "40 0 started", "50 1 reading"}
        << "1: 10..30; 2: 20..30";
    // Started at 900 with no stopped before it ends the earlier run's alarm at its last row, 20,
    // not at 900.
    QTest::newRow("a run that ended unseen ends with its last row")
        << QStringList{"file", "10 1 alarm high", "20 1 reading", "900 0 started", "910 1 reading"} << "1: 10..20";
}

void TestAlarmPeriods::periodsFromTheRecord()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, periods);
    AlarmPeriods built;
    feed(built, rows);
    QCOMPARE(written(built), periods);
}

// Read apart, the day before leaves channel 1 open until -1 and today has a clear without a rise,
// so the merge keeps -30..-1 and 1..90 as two spans.
void TestAlarmPeriods::partsReadApartJoinWhereTheyMeet()
{
    // Today is read first, the day before later: each day alone gives what it can tell.
    AlarmPeriods today;
    feed(today, {"file", "1 1 reading", "90 1 alarm cleared", "100 2 alarm high", "110 2 alarm cleared"});
    AlarmPeriods yesterday;
    feed(yesterday, {"file", "-100 1 reading", "-30 1 alarm high", "-1 1 reading"});

    AlarmPeriods shown;
    QVERIFY(shown.merge(today));
    QVERIFY(shown.merge(yesterday));
    QCOMPARE(written(shown), QStringLiteral("1: -30..-1, 1..90; 2: 100..110"));
    // Merging a part a second time adds nothing and still returns true; an empty AlarmPeriods
    // returns false.
    QVERIFY(shown.merge(today)); // read again: nothing new
    QCOMPARE(written(shown), QStringLiteral("1: -30..-1, 1..90; 2: 100..110"));
    QVERIFY(!shown.merge(AlarmPeriods()));
}

QTEST_GUILESS_MAIN(TestAlarmPeriods)
#include "tst_alarm_periods.moc"
