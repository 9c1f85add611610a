// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "alarm/alarm_settings.h"

#include <QLocale>
#include <QMap>
#include <QTest>

using namespace std::chrono_literals;
using Field = AlarmSettings::Field;

namespace {

using Keys = QMap<QString, QString>;

// Adapts a key map to the lookup that AlarmSettings::read calls. A key that is missing gives
// nullopt, which is kept apart from a key that is present with an empty text.
AlarmSettings::Read readFrom(const Keys &keys)
{
    return AlarmSettings::read([&keys](const QString &key) -> std::optional<QString> {
        const auto found = keys.find(key);
        if (found == keys.end())
            return std::nullopt;
        return *found;
    });
}

} // namespace

// Registered so that AlarmLimits can be a QTest data column.
Q_DECLARE_METATYPE(AlarmLimits)

// The limits of each channel as the companion file holds them, and what is refused and why.
class TestAlarmSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsTheKeys_data();
    void readsTheKeys();
    void refusedFields_data();
    void refusedFields();
    void fieldTextsReadBackToTheSameLimits();
};

void TestAlarmSettings::initTestCase()
{
    // A locale with a decimal comma: the file's numbers must not follow it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// Keys are written "<channel>/<field>" and problems name them as "alarms/<channel>/<field>". Each
// row lists the single channel it fills in.
void TestAlarmSettings::readsTheKeys_data()
{
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("channel");
    QTest::addColumn<AlarmLimits>("limits");
    QTest::addColumn<QStringList>("problems");

    // Many refusal rows expect this result, because a refused field falls back to its default and
    // only the high of 40 is left.
    AlarmLimits highOnly;
    highOnly.high = 40;
    QTest::newRow("no keys: no limits") << Keys{} << 1 << AlarmLimits{} << QStringList{};
    QTest::newRow("a high limit alone") << Keys{{"1/high", "40"}} << 1 << highOnly << QStringList{};

    AlarmLimits everything;
    everything.low = -2.5;
    everything.high = 1e3;
    everything.deadband = 0.5;
    everything.delay = 10500ms;
    everything.latched = true;
    everything.priority = AlarmPriority::Warning;
    // The texts are trimmed and may carry a leading "+" or an exponent. The delay is given in
    // seconds, so "10.5" becomes 10500 ms.
    QTest::newRow("every key, as written by hand")
        << Keys{{"8/low", "-2.5"}, {"8/high", " 1E3 "}, {"8/deadband", "+0.5"}, {"8/delay", "10.5"},
                {"8/latched", "true"}, {"8/priority", "warning"}}
        << 8 << everything << QStringList{};

    QTest::newRow("empty texts are the defaults")
        << Keys{{"2/low", ""}, {"2/high", "40"}, {"2/deadband", ""}, {"2/delay", ""}, {"2/latched", ""},
                {"2/priority", ""}}
        << 2 << highOnly << QStringList{};

    // initTestCase sets German as the default locale, so refusing "0,5" shows that the file's
    // numbers are read in the C form.
    QTest::newRow("a decimal comma is no number")
        << Keys{{"1/high", "40"}, {"1/deadband", "0,5"}} << 1 << highOnly
        << QStringList{"alarms/1/deadband ignored: \u201c0,5\u201d is no number (write it with a '.' as the "
                       "decimal point)"};
    QTest::newRow("a letter O for a zero")
        << Keys{{"1/low", "4O"}, {"1/high", "40"}} << 1 << highOnly
        << QStringList{"alarms/1/low ignored: \u201c4O\u201d is no number (write it with a '.' as the decimal "
                       "point)"};
    // These texts parse as floating-point values, but non-finite values are refused with the same
    // message as a failed parse.
    QTest::newRow("nan and inf are no limits")
        << Keys{{"1/low", "nan"}, {"1/high", "40"}, {"1/deadband", "inf"}} << 1 << highOnly
        << QStringList{"alarms/1/low ignored: \u201cnan\u201d is no number (write it with a '.' as the "
                       "decimal point)",
                       "alarms/1/deadband ignored: \u201cinf\u201d is no number (write it with a '.' as the "
                       "decimal point)"};
    QTest::newRow("negative deadband and delay")
        << Keys{{"1/high", "40"}, {"1/deadband", "-1"}, {"1/delay", "-5"}} << 1 << highOnly
        << QStringList{"alarms/1/deadband ignored: the deadband must not be negative",
                       "alarms/1/delay ignored: the delay must not be negative"};
    QTest::newRow("latched and priority take only their words")
        << Keys{{"1/high", "40"}, {"1/latched", "yes"}, {"1/priority", "critical"}} << 1 << highOnly
        << QStringList{"alarms/1/latched ignored: \u201cyes\u201d is neither true nor false",
                       "alarms/1/priority ignored: \u201ccritical\u201d is neither warning nor alarm"};
    // A low equal to the high counts as not below it, so both limits are dropped and the channel
    // is left with no limits at all.
    QTest::newRow("low not below high: both limits go")
        << Keys{{"3/low", "40"}, {"3/high", "40"}} << 3 << AlarmLimits{}
        << QStringList{"alarms/3 limits ignored: the low limit must be below the high limit"};

    AlarmLimits band;
    band.low = 10;
    band.high = 12;
    // The band is 12 - 10 = 2, which is the "(2)" in the message. Only the deadband goes, and the
    // limits stay.
    QTest::newRow("a deadband wider than the band goes")
        << Keys{{"4/low", "10"}, {"4/high", "12"}, {"4/deadband", "2.5"}} << 4 << band
        << QStringList{"alarms/4/deadband ignored: the deadband is wider than the band between the limits (2)"};
}

// Delays are compared by count, and every other channel must come out unset, so a key is never
// applied to the wrong channel. The channel numbers start at 1 and the array index at 0.
void TestAlarmSettings::readsTheKeys()
{
    QFETCH(Keys, keys);
    QFETCH(int, channel);
    QFETCH(AlarmLimits, limits);
    QFETCH(QStringList, problems);

    const AlarmSettings::Read read = readFrom(keys);
    QCOMPARE(read.problems, problems);
    const AlarmLimits &got = read.channels[std::size_t(channel - 1)];
    QCOMPARE(got.low, limits.low);
    QCOMPARE(got.high, limits.high);
    QCOMPARE(got.deadband, limits.deadband);
    QCOMPARE(got.delay.count(), limits.delay.count());
    QCOMPARE(got.latched, limits.latched);
    QCOMPARE(got.priority, limits.priority);
    // Channels::kCount bounds the channel numbers, running from 1 to kCount.
    for (int other = 1; other <= Channels::kCount; ++other) {
        if (other != channel)
            QVERIFY(!read.channels[std::size_t(other - 1)].isSet());
    }
}

// Each row gives texts for four fields and the single refusal expected from them, or an empty
// string when the set is accepted.
void TestAlarmSettings::refusedFields_data()
{
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("deadband");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QString>("refused"); // "<field>: <reason>", or empty

    QTest::newRow("a usable set") << "" << "40" << "0.5" << "10" << "";
    // A deadband equal to the band is accepted, because only a wider one is refused.
    QTest::newRow("deadband equal to the band") << "10" << "12" << "2" << "" << "";
    // A low above the high is reported against the low field.
    QTest::newRow("low above high") << "50" << "40" << "" << "" << "low: the low limit must be below the high limit";
    QTest::newRow("deadband wider than the band")
        << "10" << "12" << "2.5" << "" << "deadband: the deadband is wider than the band between the limits (2)";
    // Without a low limit there is no band to measure the deadband against, so even 100 passes.
    QTest::newRow("a deadband without a band is fine") << "" << "12" << "100" << "" << "";
    QTest::newRow("negative delay") << "" << "40" << "" << "-0.1" << "delay: the delay must not be negative";
    QTest::newRow("no number") << "ten" << "40" << "" << ""
                               << "low: \u201cten\u201d is no number (write it with a '.' as the decimal point)";
}

// Conflicts between the fields are looked for only when every field is accepted on its own. A row
// therefore gets either field reasons or conflict reasons, never both.
void TestAlarmSettings::refusedFields()
{
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(QString, deadband);
    QFETCH(QString, delay);
    QFETCH(QString, refused);

    // As the dialog checks a row: each field alone, then the fields together.
    AlarmLimits limits;
    QStringList reasons;
    // The names are picked by int(field), so this relies on Low, High, Deadband and Delay having
    // the values 0 to 3 in that order.
    const std::array<std::pair<Field, QString>, 4> fields{
        {{Field::Low, low}, {Field::High, high}, {Field::Deadband, deadband}, {Field::Delay, delay}}};
    const QStringList names{"low", "high", "deadband", "delay"};
    for (const auto &[field, text] : fields) {
        if (const QString reason = AlarmSettings::takeField(limits, field, text); !reason.isEmpty())
            reasons.append(names[int(field)] + QStringLiteral(": ") + reason);
    }
    if (reasons.isEmpty()) {
        for (const auto &[field, reason] : AlarmSettings::conflicts(limits))
            reasons.append(names[int(field)] + QStringLiteral(": ") + reason);
    }
    QCOMPARE(reasons.join(QLatin1Char('\n')), refused);
}

// One channel's limits are written through fieldText and read back through read, and they must
// compare equal.
void TestAlarmSettings::fieldTextsReadBackToTheSameLimits()
{
    AlarmLimits limits;
    limits.low = 0.1;
    limits.high = 39.9;
    // A third has no short decimal form, so the deadband text must carry enough digits to give
    // back the same double.
    limits.deadband = 1.0 / 3;
    limits.delay = 2500ms;
    limits.latched = true;
    limits.priority = AlarmPriority::Warning;
    Keys keys;
    for (const Field field : AlarmSettings::kFields)
        keys.insert(AlarmSettings::key(5, field), AlarmSettings::fieldText(limits, field));
    QCOMPARE(keys.value("5/high"), QStringLiteral("39.9"));
    // The delay is written in seconds: 2500 ms gives "2.5".
    QCOMPARE(keys.value("5/delay"), QStringLiteral("2.5"));
    const AlarmSettings::Read read = readFrom(keys);
    QVERIFY(read.problems.isEmpty());
    // Index 4 is channel 5.
    QCOMPARE(read.channels[4], limits);

    // Defaults are written as nothing at all.
    for (const Field field : AlarmSettings::kFields)
        QCOMPARE(AlarmSettings::fieldText(AlarmLimits{}, field), QString());
}

QTEST_GUILESS_MAIN(TestAlarmSettings)
#include "tst_alarm_settings.moc"
