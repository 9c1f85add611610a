// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/line_format.h"

#include <QTest>

// The line format the instrument speaks, from the baud rate of the settings.
class TestLineFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void baudRateOfTheSettings_data();
    void baudRateOfTheSettings();
};

// Columns: the baud rate as written in the settings, and the rate expected, 0 where it is refused.
void TestLineFormat::baudRateOfTheSettings_data()
{
    QTest::addColumn<QByteArray>("baudRate");
    QTest::addColumn<int>("expected"); // 0: refused with the settings error

    QTest::newRow("the default") << QByteArray("9600") << 9600;
    // Blanks around the digits are allowed.
    QTest::newRow("blanks around it") << QByteArray(" 2400 ") << 2400;
    // The largest value of a 32-bit int is still accepted.
    QTest::newRow("largest 32-bit rate") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("not a number") << QByteArray("fast") << 0;
    QTest::newRow("negative") << QByteArray("-9600") << 0;
    QTest::newRow("zero hangs a terminal up") << QByteArray("0") << 0;
    // This value does not fit in 32 bits, so it is refused instead of being wrapped or cut.
    QTest::newRow("beyond 32 bits") << QByteArray("99999999999") << 0;
    QTest::newRow("a fraction") << QByteArray("9600.5") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TestLineFormat::baudRateOfTheSettings()
{
    QFETCH(QByteArray, baudRate);
    QFETCH(int, expected);

    const std::optional<LineFormat> format = LineFormat::forInstrument(baudRate);

    // A format comes back exactly for the rows with a rate.
    QCOMPARE(format.has_value(), expected != 0);
    if (format) {
        QCOMPARE(format->baudRate, expected);
        // Every accepted rate gives 8 data bits, no parity, one stop bit and no flow control; only
        // the rate comes from the settings.
        QCOMPARE(format->dataBits, 8);
        QCOMPARE(format->parity, LineFormat::Parity::None);
        QCOMPARE(format->stopBits, LineFormat::StopBits::One);
        QCOMPARE(format->flowControl, LineFormat::FlowControl::None);
    } else {
        // Refused text gets the settings error, whatever was wrong with it.
        const SerialError error = LineFormat::unreadableBaudRate(baudRate);
        QCOMPARE(error.number, SerialError::InvalidSettings);
    }
}

QTEST_GUILESS_MAIN(TestLineFormat)
#include "tst_line_format.moc"
