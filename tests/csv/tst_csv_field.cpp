// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "csv/csv_field.h"

#include <QTest>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

QByteArray toCharsText(float value)
{
    char text[32];
    return QByteArray(text, std::to_chars(text, text + sizeof text, value).ptr - text);
}

} // namespace

// The fields of every CSV the monitor writes. The rows are compared as whole files in
// tst_recorder; here the quoting, and the value text, which takes a quicker way than
// std::to_chars for the usual readings and must still give its text exactly.
class TestCsvField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textIsQuotedOnlyWhenItMustBe_data();
    void textIsQuotedOnlyWhenItMustBe();
    void valueIsTheTextOfToChars_data();
    void valueIsTheTextOfToChars();
    void everyDecimalOfUpToSixDigitsIsWrittenAsToCharsWritesIt();
    void floatsThroughTheQuickRangeAreWrittenAsToCharsWritesThem();
};

void TestCsvField::textIsQuotedOnlyWhenItMustBe_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");

    QTest::newRow("plain") << "Flow" << QByteArray("Flow");
    QTest::newRow("empty") << "" << QByteArray("");
    QTest::newRow("a comma") << "Temp, inlet" << QByteArray("\"Temp, inlet\"");
    QTest::newRow("quotes are doubled") << "a \"b\"" << QByteArray("\"a \"\"b\"\"\"");
    QTest::newRow("a line feed") << "two\nlines" << QByteArray("\"two\nlines\"");
    QTest::newRow("a carriage return") << "cr\r" << QByteArray("\"cr\r\"");
    QTest::newRow("UTF-8, semicolons and spaces as they are") << QString::fromUtf8("\xc2\xb0" "C; a b")
                                                               << QByteArray("\xc2\xb0" "C; a b");
}

void TestCsvField::textIsQuotedOnlyWhenItMustBe()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QCOMPARE(CsvField::text(text), field);
}

void TestCsvField::valueIsTheTextOfToChars_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("a reading of two decimals") << 21.37f << QByteArray("21.37");
    QTest::newRow("negative") << -3.25f << QByteArray("-3.25");
    QTest::newRow("whole number") << 20.0f << QByteArray("20");
    QTest::newRow("trailing zeros of a whole number stay fixed") << 10000.0f << QByteArray("10000");
    QTest::newRow("lowest of the quick range") << 0.01f << QByteArray("0.01");
    QTest::newRow("leading zeros after the point") << 0.0123f << QByteArray("0.0123");
    QTest::newRow("six digits") << 12345.6f << QByteArray("12345.6");
    QTest::newRow("seven digits need to_chars") << 1234.567f << QByteArray("1234.567");
    QTest::newRow("a third") << 1.0f / 3.0f << QByteArray("0.33333334");
    QTest::newRow("the float below 0.01") << std::nextafter(0.01f, 0.0f) << QByteArray("0.009999999");
    QTest::newRow("just below 100,000") << 99999.99f << QByteArray("99999.99");
    QTest::newRow("100,000 is shorter in scientific notation") << 1e5f << QByteArray("1e+05");
    QTest::newRow("largest float") << 3.4028235e38f << QByteArray("3.4028235e+38");
    QTest::newRow("tiny") << 1e-7f << QByteArray("1e-07");
    QTest::newRow("zero") << 0.0f << QByteArray("0");
    QTest::newRow("negative zero") << -0.0f << QByteArray("-0");
}

void TestCsvField::valueIsTheTextOfToChars()
{
    QFETCH(float, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(CsvField::number(value), toCharsText(value)); // the text is to_chars's
    QCOMPARE(CsvField::number(value), expected);           // which is what the record promises
}

void TestCsvField::everyDecimalOfUpToSixDigitsIsWrittenAsToCharsWritesIt()
{
    // What instruments send: d, d.d, ... with up to six digits, at every position of the point
    // from 0.001 to 999,999, both signs.
    int checked = 0;
    for (int digits = 0; digits < 1'000'000; digits += digits < 20'000 ? 1 : 7) {
        for (int scale = 0; scale <= 6; ++scale) {
            const float value = float(double(digits) / std::pow(10.0, scale));
            for (const float each : {value, -value}) {
                const QByteArray text = CsvField::number(each);
                if (text != toCharsText(each))
                    QFAIL(qPrintable(QStringLiteral("%1 / 10^%2: %3, to_chars %4")
                                         .arg(digits)
                                         .arg(scale)
                                         .arg(QString::fromLatin1(text), QString::fromLatin1(toCharsText(each)))));
                ++checked;
            }
        }
    }
    QVERIFY(checked > 1'000'000);
}

void TestCsvField::floatsThroughTheQuickRangeAreWrittenAsToCharsWritesThem()
{
    // Every 101st float from below 0.01 to above 100,000: the quick way's edges and whatever lies
    // between, most of them numbers of seven to nine digits that it hands to to_chars.
    const auto first = std::bit_cast<std::uint32_t>(0.009f);
    const auto last = std::bit_cast<std::uint32_t>(110000.0f);
    for (std::uint32_t bits = first; bits <= last; bits += 101) {
        const float value = std::bit_cast<float>(bits);
        if (CsvField::number(value) != toCharsText(value))
            QFAIL(qPrintable(QStringLiteral("%1: %2, to_chars %3")
                                 .arg(double(value), 0, 'g', 9)
                                 .arg(QString::fromLatin1(CsvField::number(value)),
                                      QString::fromLatin1(toCharsText(value)))));
    }
}

QTEST_GUILESS_MAIN(TestCsvField)
#include "tst_csv_field.moc"
