#include "acquisition/value_text.h"

#include <QTest>

class TestValueText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void singleToText_data();
    void singleToText();
    void decimalSeparatorFollowsTheLocale();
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

QTEST_GUILESS_MAIN(TestValueText)
#include "tst_value_text.moc"
