// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "history/reading_history.h"
#include "history/wide_csv.h"

#include <QBuffer>
#include <QTest>

namespace {

// 2026-12-13 13:03:05.123 UTC
constexpr qint64 kT = 1'797'166'985'123;
constexpr qint64 kSecond = 1000;

} // namespace

class TestWideCsv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rangeOfTwoChannelsAsBytes();
    void localOffsets_data();
    void localOffsets();
    void numbers_data();
    void numbers();
};

void TestWideCsv::rangeOfTwoChannelsAsBytes()
{
    ReadingHistory history(kT);
    history.append(1, kT - kSecond, 99.0f); // before the range
    history.append(1, kT, 12.5f);
    history.append(3, kT, -0.25f); // the same millisecond: one row
    history.append(3, kT + 1, 7.0f);
    history.applyEvent(kT + 2 * kSecond, MonitorEvent::of(EventKind::PortLost)); // a gap is no row
    history.append(2, kT + 3 * kSecond, 5.0f);              // a channel not exported
    history.append(1, kT + 4 * kSecond, 0.1f);
    history.append(3, kT + 4 * kSecond + 1, 1e20f);
    history.append(1, kT + 5 * kSecond, 3.0f); // after the range

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(WideCsv::write(out, history,
                           {{1, QStringLiteral("Flow")}, {3, QStringLiteral("Temp, \"inlet\" °C")}},
                           kT, kT + 4 * kSecond + 1, QTimeZone(QByteArrayLiteral("Europe/Berlin"))));

    QCOMPARE(out.data(), QByteArray("time_utc,time_local,Flow,\"Temp, \"\"inlet\"\" \xC2\xB0" "C\"\n"
                                    "2026-12-13T13:03:05.123Z,2026-12-13T14:03:05.123+01:00,12.5,-0.25\n"
                                    "2026-12-13T13:03:05.124Z,2026-12-13T14:03:05.124+01:00,,7\n"
                                    "2026-12-13T13:03:09.123Z,2026-12-13T14:03:09.123+01:00,0.1,\n"
                                    "2026-12-13T13:03:09.124Z,2026-12-13T14:03:09.124+01:00,,1e+20\n"));
}

void TestWideCsv::localOffsets_data()
{
    QTest::addColumn<QTimeZone>("zone");
    QTest::addColumn<QByteArray>("row");

    QTest::newRow("summer time, after the change")
        << QTimeZone(QByteArrayLiteral("Europe/Berlin"))
        << QByteArray("2026-07-01T10:00:00.000Z,2026-07-01T12:00:00.000+02:00,1\n");
    QTest::newRow("an offset of zero is written as one, not as Z")
        << QTimeZone(QByteArrayLiteral("Europe/London"))
        << QByteArray("2026-07-01T10:00:00.000Z,2026-07-01T11:00:00.000+01:00,1\n");
    QTest::newRow("UTC itself") << QTimeZone::utc() << QByteArray("2026-07-01T10:00:00.000Z,2026-07-01T10:00:00.000+00:00,1\n");
    QTest::newRow("west of Greenwich, half hours") << QTimeZone(QByteArrayLiteral("America/St_Johns"))
                                                   << QByteArray("2026-07-01T10:00:00.000Z,2026-07-01T07:30:00.000-02:30,1\n");
}

void TestWideCsv::localOffsets()
{
    QFETCH(QTimeZone, zone);
    QFETCH(QByteArray, row);
    QVERIFY(zone.isValid());
    const qint64 july = 1'782'900'000'000; // 2026-07-01 10:00:00 UTC
    ReadingHistory history(july);
    history.append(1, july, 1.0f);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(WideCsv::write(out, history, {{1, QStringLiteral("a")}}, july, july, zone));
    QCOMPARE(out.data(), "time_utc,time_local,a\n" + row);
}

void TestWideCsv::numbers_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("whole") << 1234567.0f << QByteArray("1234567");
    QTest::newRow("shortest text that reads back") << 0.1f << QByteArray("0.1");
    QTest::newRow("negative fraction") << -0.25f << QByteArray("-0.25");
    QTest::newRow("zero") << 0.0f << QByteArray("0");
    QTest::newRow("tiny") << 1.5e-7f << QByteArray("1.5e-07");
    QTest::newRow("largest single") << 3.4028235e38f << QByteArray("3.4028235e+38");
}

void TestWideCsv::numbers()
{
    QFETCH(float, value);
    QFETCH(QByteArray, text);
    QCOMPARE(WideCsv::number(value), text);
}

QTEST_GUILESS_MAIN(TestWideCsv)
#include "tst_wide_csv.moc"
