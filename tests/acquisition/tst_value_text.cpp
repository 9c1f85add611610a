// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "acquisition/value_text.h"

#include <QTest>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

// The form the displays specify, straight from to_chars: general form with seven significant
// digits (which drops trailing zeros, keeps the 0 before a fraction and takes an exponent below
// 1E-4 and from 1E+7 on) and the exponent's e in capitals. The value text may take any faster
// road, but must arrive at exactly this.
QLatin1StringView referenceText(float value, char (&buffer)[32])
{
    char *end = std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::general, 7).ptr;
    std::replace(std::begin(buffer), end, 'e', 'E');
    return QLatin1StringView(buffer, end);
}

// Compares the value text of every value the source gives with the reference, and describes the
// first few that differ.
class Comparison
{
public:
    void check(float value)
    {
        char buffer[32];
        const QLatin1StringView expected = referenceText(value, buffer);
        m_text.truncate(0);
        appendValueText(value, QLatin1Char('.'), m_text);
        ++m_compared;
        if (m_text == expected)
            return;
        if (++m_mismatches <= kReported) {
            m_report += QStringLiteral("\n  %1 (%2): \"%3\", to_chars says \"%4\"")
                            .arg(double(value), 0, 'g', 9)
                            .arg(QString::number(std::bit_cast<std::uint32_t>(value), 16), m_text, expected);
        }
    }

    // Both signs: the sign is written apart from the digits, and must not disturb them.
    void checkBothSigns(float magnitude)
    {
        check(magnitude);
        check(-magnitude);
    }

    int compared() const { return m_compared; }
    int mismatches() const { return m_mismatches; }
    QString report() const { return QStringLiteral("%1 of %2 values differ:").arg(m_mismatches).arg(m_compared) + m_report; }

private:
    static constexpr int kReported = 10;
    QString m_text;
    QString m_report;
    int m_compared = 0;
    int m_mismatches = 0;
};

} // namespace

class TestValueText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void singleToText_data();
    void singleToText();
    void decimalSeparatorFollowsTheLocale();
    void agreesWithToCharsOverTheWholePlainRange();
    void agreesWithToCharsAroundEveryPowerOfTen_data();
    void agreesWithToCharsAroundEveryPowerOfTen();
};

void TestValueText::singleToText_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0f << "0";
    QTest::newRow("negative zero") << -0.0f << "0";
    QTest::newRow("fraction") << 12.5f << "12.5";
    QTest::newRow("negative fraction") << -0.25f << "-0.25";
    QTest::newRow("leading zero") << 0.5f << "0.5";
    QTest::newRow("0.1 without a long tail") << 0.1f << "0.1";
    QTest::newRow("trailing zeros dropped") << 100.0f << "100";
    QTest::newRow("seven digits in full") << 1234567.0f << "1234567";
    QTest::newRow("seven significant digits") << 3.14159265f << "3.141593";
    QTest::newRow("eight digits switch to exponent") << 12345678.0f << "1.234568E+07";
    QTest::newRow("very large") << 3.0e38f << "3E+38";
    QTest::newRow("small") << 0.001f << "0.001";
    QTest::newRow("very small") << 1.5e-20f << "1.5E-20";
    QTest::newRow("a tie rounds to the even digit, down") << 1234.5625f << "1234.562";
    QTest::newRow("a tie rounds to the even digit, up") << 4096.1875f << "4096.188";
    QTest::newRow("smallest plain magnitude") << 0.0001f << "0.0001";
    QTest::newRow("just below it switches to exponent") << 0.00009999f << "9.999E-05";
    QTest::newRow("largest plain magnitude") << 9999999.0f << "9999999";
    QTest::newRow("negative with fraction digits") << -47.125f << "-47.125";
}

void TestValueText::singleToText()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(valueText(value, QLocale::c()), text);
}

void TestValueText::decimalSeparatorFollowsTheLocale()
{
    QCOMPARE(valueText(-0.25f, QLocale(QLocale::German)), QStringLiteral("-0,25"));
    QCOMPARE(valueText(1.5e-20f, QLocale(QLocale::German)), QStringLiteral("1,5E-20"));
}

// Floats between 1E-4 and 1E+7 (every reading of a real instrument, and the range the text is
// written without to_chars) taken at a fixed stride through their bit patterns, which are ordered
// like the values: about every thousandth float of every binade. The stride is odd, so that the
// samples' last mantissa bits, which decide ties at the seventh digit, take every pattern.
void TestValueText::agreesWithToCharsOverTheWholePlainRange()
{
    constexpr std::uint32_t kStride = 999;
    const auto first = std::bit_cast<std::uint32_t>(1e-4f);
    const auto last = std::bit_cast<std::uint32_t>(1e7f);
    Comparison comparison;
    for (std::uint32_t bits = first; bits <= last; bits += kStride)
        comparison.checkBothSigns(std::bit_cast<float>(bits));
    QVERIFY2(comparison.mismatches() == 0, qPrintable(comparison.report()));
    QVERIFY(comparison.compared() > 600'000);
}

void TestValueText::agreesWithToCharsAroundEveryPowerOfTen_data()
{
    QTest::addColumn<double>("centre");
    // Where the decimal exponent changes (a float never equals a negative power of ten, so the
    // nearest one lies on either side), and where rounding to seven digits carries into the next
    // power (below 1E+7 that is 9999999.5, which ends the plain form).
    for (int exponent = -4; exponent <= 7; ++exponent) {
        const double power = std::pow(10.0, exponent);
        const QByteArray name = QByteArray::number(power, 'E', 0);
        QTest::newRow("the power " + name) << power;
        QTest::newRow("seven nines rounding up to " + name) << power * (1.0 - 0.5e-7);
    }
}

void TestValueText::agreesWithToCharsAroundEveryPowerOfTen()
{
    QFETCH(double, centre);
    constexpr int kNeighbours = 64;
    float below = float(centre);
    float above = below;
    Comparison comparison;
    comparison.checkBothSigns(below);
    for (int step = 0; step < kNeighbours; ++step) {
        below = std::nextafter(below, 0.0f);
        above = std::nextafter(above, HUGE_VALF);
        comparison.checkBothSigns(below);
        comparison.checkBothSigns(above);
    }
    QVERIFY2(comparison.mismatches() == 0, qPrintable(comparison.report()));
}

QTEST_GUILESS_MAIN(TestValueText)
#include "tst_value_text.moc"
