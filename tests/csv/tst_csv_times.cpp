// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "csv/csv_times.h"

#include <QDateTime>
#include <QTest>

namespace {

// The buffer starts empty, so the result holds only what one moment adds: the UTC column, a comma,
// the local column.
QByteArray timesOf(CsvTimes &times, qint64 utcMs)
{
    QByteArray out;
    times.append(out, utcMs);
    return out;
}

// The texts end in Z, so each is read as UTC.
qint64 utcMs(const char *iso)
{
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

} // namespace

// The two time columns of the record and of the trend's export.
class TestCsvTimes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timesAreUtcAndLocalWithItsOffset_data();
    void timesAreUtcAndLocalWithItsOffset();
    void aRunOfMomentsIsWrittenAsEachAlone();
};

// The UTC column always ends in Z; the local column carries the zone's offset at that moment, in
// hours and minutes.
void TestCsvTimes::timesAreUtcAndLocalWithItsOffset_data()
{
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<QByteArray>("times");

    const QTimeZone berlin("Europe/Berlin");
    // Berlin in winter is one hour ahead: 13:03 UTC is 14:03 local, +01:00.
    QTest::newRow("winter") << berlin << utcMs("2026-12-13T13:03:05.123Z")
                            << QByteArray("2026-12-13T13:03:05.123Z,2026-12-13T14:03:05.123+01:00");
    QTest::newRow("summer") << berlin << utcMs("2026-07-01T10:00:00.000Z")
                            << QByteArray("2026-07-01T10:00:00.000Z,2026-07-01T12:00:00.000+02:00");
    QTest::newRow("milliseconds and hours padded") << berlin << utcMs("2026-12-13T00:00:00.007Z")
                                                   << QByteArray("2026-12-13T00:00:00.007Z,2026-12-13T01:00:00.007+01:00");
    // London in winter has an offset of zero, written +00:00.
    QTest::newRow("an offset of zero is written as one, not as Z")
        << QTimeZone("Europe/London") << utcMs("2026-12-13T13:03:05.123Z")
        << QByteArray("2026-12-13T13:03:05.123Z,2026-12-13T13:03:05.123+00:00");
    QTest::newRow("UTC itself") << QTimeZone::utc() << utcMs("2026-07-01T10:00:00.000Z")
                                << QByteArray("2026-07-01T10:00:00.000Z,2026-07-01T10:00:00.000+00:00");
    // St John's in summer is two and a half hours behind: 10:00 UTC is 07:30, -02:30.
    QTest::newRow("west of Greenwich, half hours") << QTimeZone("America/St_Johns") << utcMs("2026-07-01T10:00:00.000Z")
                                                   << QByteArray("2026-07-01T10:00:00.000Z,2026-07-01T07:30:00.000-02:30");
    // In winter St John's is -03:30, so 01:00 UTC is 21:30 on the day before.
    QTest::newRow("local date before the UTC date") << QTimeZone("America/St_Johns") << utcMs("2026-12-13T01:00:00.000Z")
                                                    << QByteArray("2026-12-13T01:00:00.000Z,2026-12-12T21:30:00.000-03:30");
    // One millisecond before the epoch is a negative count, and it must still give 23:59:59.999.
    QTest::newRow("before 1970") << QTimeZone::utc() << utcMs("1969-12-31T23:59:59.999Z")
                                 << QByteArray("1969-12-31T23:59:59.999Z,1969-12-31T23:59:59.999+00:00");
    // A five-digit year cannot be written, so both columns are empty and only the comma remains.
    QTest::newRow("a year ISO 8601 cannot write: both empty")
        << QTimeZone::utc() << QDateTime(QDate(10000, 1, 2), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch()
        << QByteArray(",");
}

void TestCsvTimes::timesAreUtcAndLocalWithItsOffset()
{
    QFETCH(QTimeZone, zone);
    QFETCH(qint64, utcMs);
    QFETCH(QByteArray, times);
    QVERIFY(zone.isValid());
    CsvTimes csvTimes(zone);
    QCOMPARE(timesOf(csvTimes, utcMs), times);
    // The second call starts from what the first one kept and must give the same text.
    QCOMPARE(timesOf(csvTimes, utcMs), times); // and again, from what it kept
}

void TestCsvTimes::aRunOfMomentsIsWrittenAsEachAlone()
{
    // What is kept of one moment must never leak into the next: the same second, the next one,
    // a clock stepped back, and both changes of the clocks, where the second's text stays but
    // the offset does not.
    const QTimeZone berlin("Europe/Berlin");
    // One CsvTimes is reused for every moment; a fresh one per moment gives the reference text.
    CsvTimes kept(berlin);
    // Each start is shortly before one of the two changes of Berlin's clocks, so the three seconds
    // that follow cross it.
    for (const char *from : {"2026-03-29T00:59:58.990Z", "2026-10-25T00:59:58.990Z"}) {
        const qint64 start = utcMs(from);
        // Steps of 7 ms reach many milliseconds within the same second; each moment is followed by
        // the next millisecond, one a second earlier, and itself again.
        for (qint64 ms = start; ms < start + 3'000; ms += 7) {
            for (const qint64 moment : {ms, ms + 1, ms - 1'000, ms}) {
                CsvTimes fresh(berlin);
                QCOMPARE(timesOf(kept, moment), timesOf(fresh, moment));
            }
        }
    }
    CsvTimes fresh(berlin);
    // At the autumn change Berlin goes from +02:00 to +01:00, so local 02:59:59.999 is followed by
    // 02:00:00.000.
    QCOMPARE(timesOf(fresh, utcMs("2026-10-25T00:59:59.999Z")),
             QByteArray("2026-10-25T00:59:59.999Z,2026-10-25T02:59:59.999+02:00"));
    QCOMPARE(timesOf(fresh, utcMs("2026-10-25T01:00:00.000Z")),
             QByteArray("2026-10-25T01:00:00.000Z,2026-10-25T02:00:00.000+01:00"));
}

QTEST_GUILESS_MAIN(TestCsvTimes)
#include "tst_csv_times.moc"
