// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "history/wide_csv.h"

#include <QBuffer>
#include <QTest>

namespace {

// 2026-12-13 13:03:05.123 UTC
constexpr qint64 kT = 1'797'166'985'123;
constexpr qint64 kSecond = 1000;

} // namespace

// The wide table of the trend's export; its fields and times are tested in tests/csv.
class TestWideCsv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readingsOfAMomentShareARow();
    void aDeviceThatRefusesFails();
};

void TestWideCsv::readingsOfAMomentShareARow()
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WideCsv table(out, {{1, QStringLiteral("Flow")}, {3, QStringLiteral("Temp, \"inlet\" °C")}},
                  QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    table.add(kT, 1, 12.5f);
    table.add(kT, 3, -0.25f);    // the same millisecond: the same row
    table.add(kT, 2, 5.0f);      // a channel not exported
    table.add(kT, 3, 7.0f);      // a second reading of channel 3 in that millisecond: a row of its own
    table.add(kT + 4 * kSecond, 1, 0.1f);
    table.add(kT + 4 * kSecond + 1, 3, 1e20f);
    QVERIFY(table.finish());

    QCOMPARE(out.data(), QByteArray("time_utc,time_local,Flow,\"Temp, \"\"inlet\"\" \xC2\xB0" "C\"\n"
                                    "2026-12-13T13:03:05.123Z,2026-12-13T14:03:05.123+01:00,12.5,-0.25\n"
                                    "2026-12-13T13:03:05.123Z,2026-12-13T14:03:05.123+01:00,,7\n"
                                    "2026-12-13T13:03:09.123Z,2026-12-13T14:03:09.123+01:00,0.1,\n"
                                    "2026-12-13T13:03:09.124Z,2026-12-13T14:03:09.124+01:00,,1e+20\n"));
}

void TestWideCsv::aDeviceThatRefusesFails()
{
    QBuffer out;
    out.open(QIODevice::ReadOnly);
    WideCsv table(out, {{1, QStringLiteral("Flow")}}, QTimeZone::utc());
    table.add(kT, 1, 1.0f);
    QVERIFY(!table.finish());
}

QTEST_GUILESS_MAIN(TestWideCsv)
#include "tst_wide_csv.moc"
