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
}

void TestValueText::singleToText()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(SingleToText(value, QLocale::c()), text);
}

void TestValueText::decimalSeparatorFollowsTheLocale()
{
    QCOMPARE(SingleToText(-0.25f, QLocale(QLocale::German)), QStringLiteral("-0,25"));
    QCOMPARE(SingleToText(1.5e-20f, QLocale(QLocale::German)), QStringLiteral("1,5E-20"));
}

QTEST_GUILESS_MAIN(TestValueText)
#include "tst_value_text.moc"
