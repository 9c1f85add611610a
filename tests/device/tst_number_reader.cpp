// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/number_reader.h"

#include <QLocale>
#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

// readNumberPrefix reads the number at the start of the bytes and ignores what follows; text that
// starts no number gives 0.
class TestNumberReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prefix_data();
    void prefix();
    void germanLocaleChangesNothing();
};

// Blanks, tabs and line feeds are skipped anywhere in the number; E, e, D and d start an exponent.
void TestNumberReader::prefix_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("value");

    constexpr double inf = std::numeric_limits<double>::infinity();

    QTest::newRow("unit after the number") << QByteArray("12.5V") << 12.5;
    QTest::newRow("empty") << QByteArray() << 0.0;
    QTest::newRow("blank inside the digits") << QByteArray("1 2") << 12.0;
    // The tab, the line feed and the other tab are skipped: 1, 2, the point, 5 make 12.5, and the
    // trailing blank ends nothing.
    QTest::newRow("tab and line feed inside") << QByteArray("\t1\n2.\t5 ") << 12.5;
    QTest::newRow("blank between sign and digits") << QByteArray("- 3") << -3.0;
    QTest::newRow("negative fraction") << QByteArray("-0.5") << -0.5;
    // A comma is no separator here: the reading stops at it.
    QTest::newRow("comma stops the reading") << QByteArray("1,5") << 1.0;
    QTest::newRow("exponent E") << QByteArray("2E3") << 2000.0;
    QTest::newRow("exponent D") << QByteArray("2D3") << 2000.0;
    QTest::newRow("exponent d with blank") << QByteArray("2 d 3") << 2000.0;
    QTest::newRow("negative exponent e") << QByteArray("2e-3") << 0.002;
    QTest::newRow("letters only") << QByteArray("abc") << 0.0;
    QTest::newRow("plus sign") << QByteArray("+7") << 7.0;
    QTest::newRow("no integer digits") << QByteArray(".5") << 0.5;
    QTest::newRow("negative, no integer digits") << QByteArray("-.25") << -0.25;
    QTest::newRow("point without fraction") << QByteArray("1.") << 1.0;
    QTest::newRow("sign alone") << QByteArray("-") << 0.0;
    QTest::newRow("point alone") << QByteArray(".") << 0.0;
    QTest::newRow("exponent without mantissa") << QByteArray("E5") << 0.0;
    // An exponent without digits is dropped, and the number before it stays.
    QTest::newRow("exponent letter without digits") << QByteArray("1E") << 1.0;
    QTest::newRow("exponent sign without digits") << QByteArray("1E+") << 1.0;
    // The second point ends the number, so 1.2 is read.
    QTest::newRow("second point stops the reading") << QByteArray("1.2.3") << 1.2;
    // Beyond the range of a double the result is an infinity of the number's sign; below it, 0.
    QTest::newRow("overflow") << QByteArray("1E400") << inf;
    QTest::newRow("negative overflow") << QByteArray("-1E400") << -inf;
    QTest::newRow("underflow") << QByteArray("1E-400") << 0.0;
    // A 1 at the 401st decimal place is too small for a double, so the result is 0.
    QTest::newRow("underflow without exponent") << QByteArray("0." + QByteArray(400, '0') + "1") << 0.0;
    // 1 followed by 400 zeros is 1e400; E-10 only takes it to 1e390, which is still too large.
    QTest::newRow("overflow by digits despite a negative exponent")
        << QByteArray("1" + QByteArray(400, '0') + "E-10") << inf;
    // 5 followed by 399 zeros is 5e399, too large for a double alone, but E-300 brings it to 5e99,
    // which must come out exactly.
    QTest::newRow("many digits with a negative exponent in range")
        << QByteArray("5" + QByteArray(399, '0') + "E-300") << 5e99;
    // The .5 is far below the precision of a 300-digit number, so the result equals 1e299.
    QTest::newRow("300 digits") << QByteArray("1" + QByteArray(299, '0') + ".5") << 1e299;
    // An exponent too long for any integer still gives infinity, and with a zero mantissa still 0.
    QTest::newRow("huge exponent") << QByteArray("1E99999999999999999999") << inf;
    QTest::newRow("zero with huge exponent") << QByteArray("0E99999999999999999999") << 0.0;
}

void TestNumberReader::prefix()
{
    QFETCH(QByteArray, text);
    QFETCH(double, value);

    QCOMPARE(readNumberPrefix(text), value);
}

// The instrument always writes "." as the decimal separator, whatever the user's locale says.
void TestNumberReader::germanLocaleChangesNothing()
{
    // Both locales are saved first and restored before the comparisons, since a failing comparison
    // ends the test at once.
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    // The C locale can be switched only where de_DE.UTF-8 is installed; otherwise only Qt's
    // default is German.
    const bool haveGermanC = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;

    const double point = readNumberPrefix("12.5");
    const double comma = readNumberPrefix("12,5");

    std::setlocale(LC_ALL, previousC.c_str());
    QLocale::setDefault(previousDefault);

    QCOMPARE(point, 12.5);
    // Under a German locale the comma still stops the reading at 12.
    QCOMPARE(comma, 12.0);
    if (!haveGermanC)
        qInfo("de_DE.UTF-8 is not installed; only the Qt default locale was German");
}

QTEST_APPLESS_MAIN(TestNumberReader)
#include "tst_number_reader.moc"
