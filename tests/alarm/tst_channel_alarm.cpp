// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "alarm/channel_alarm.h"

#include <QStringList>
#include <QTest>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Short names for the event kinds, as used in the expected event strings of the scripts.
QString kindName(AlarmEvent::Kind kind)
{
    switch (kind) {
    case AlarmEvent::Kind::RaisedHigh:
        return QStringLiteral("high");
    case AlarmEvent::Kind::RaisedLow:
        return QStringLiteral("low");
    case AlarmEvent::Kind::Acknowledged:
        return QStringLiteral("ack");
    case AlarmEvent::Kind::Cleared:
        return QStringLiteral("cleared");
    case AlarmEvent::Kind::NoData:
        return QStringLiteral("no data");
    }
    return {};
}

// Builds the condition, then the side, then " no data", to match the state column, for example
// "unacknowledged high no data".
QString stateName(const AlarmState &state)
{
    QString name;
    switch (state.condition) {
    case AlarmCondition::Normal:
        name = QStringLiteral("normal");
        break;
    case AlarmCondition::Unacknowledged:
        name = QStringLiteral("unacknowledged");
        break;
    case AlarmCondition::Acknowledged:
        name = QStringLiteral("acknowledged");
        break;
    case AlarmCondition::ClearedUnacknowledged:
        name = QStringLiteral("cleared unacknowledged");
        break;
    }
    if (state.side == AlarmSide::High)
        name += QStringLiteral(" high");
    else if (state.side == AlarmSide::Low)
        name += QStringLiteral(" low");
    if (state.noData)
        name += QStringLiteral(" no data");
    return name;
}

// "high=40 deadband=0.5 delay=10 latched"; seconds for the delay.
AlarmLimits limitsFrom(const QString &text)
{
    // An empty text leaves every field at its default, which means no limits. A word without "="
    // reads as 0, which only "latched" can use, since it ignores the number.
    AlarmLimits limits;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = word.section(QLatin1Char('='), 0, 0);
        const double number = word.section(QLatin1Char('='), 1).toDouble();
        if (key == QLatin1String("high"))
            limits.high = number;
        else if (key == QLatin1String("low"))
            limits.low = number;
        else if (key == QLatin1String("deadband"))
            limits.deadband = number;
        else if (key == QLatin1String("delay"))
            limits.delay = std::chrono::milliseconds(qint64(number * 1000));
        else if (key == QLatin1String("latched"))
            limits.latched = true;
        else
            qFatal("unknown limit %s", qPrintable(key));
    }
    return limits;
}

// Plays a script of steps "<seconds> <what>", separated by ";": a number is a reading, "nan" and
// "inf" are readings too, "lost" is data lost, "ack" an acknowledgement, "ask" the owner asking
// at the time the alarm gave, "limits ..." new limits. The owner's asking is checked on the way:
// "ask" at a time the alarm did not give fails the test. With `quietFirst` readings are offered to
// the quiet way first, as the owner does. Returns the events as "<seconds> <kind> <value>".
QStringList play(ChannelAlarm &alarm, const QString &script, bool quietFirst = false)
{
    QStringList events;
    for (const QString &step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = step.trimmed();
        // The times are given in seconds and turned into milliseconds: "10.5" gives 10500.
        const qint64 atMs = qint64(trimmed.section(QLatin1Char(' '), 0, 0).toDouble() * 1000);
        const QString what = trimmed.section(QLatin1Char(' '), 1);
        ChannelAlarm::Events happened;
        if (what == QLatin1String("lost")) {
            happened = alarm.dataLost(atMs);
        } else if (what == QLatin1String("ack")) {
            happened = alarm.acknowledge(atMs);
        } else if (what == QLatin1String("ask")) {
            // A mismatch is added as an event text rather than failing here, so the later compare
            // shows both times. -1 stands for no time wanted.
            if (alarm.nextDueMs() != atMs)
                events.append(QStringLiteral("asked at %1, but the alarm wanted %2")
                                  .arg(atMs)
                                  .arg(alarm.nextDueMs().value_or(-1)));
            happened = alarm.advance(atMs);
        } else if (what.startsWith(QLatin1String("limits"))) {
            // mid(6) drops the word "limits", so "limits" on its own sets empty limits.
            happened = alarm.setLimits(limitsFrom(what.mid(6)), atMs);
        } else {
            bool ok = true;
            const float value = what == QLatin1String("nan")   ? std::numeric_limits<float>::quiet_NaN()
                                : what == QLatin1String("inf") ? std::numeric_limits<float>::infinity()
                                                               : what.toFloat(&ok);
            if (!ok)
                qFatal("bad step %s", qPrintable(trimmed));
            // When the quiet way takes the reading it produces no events. The full reading runs
            // only when the quiet way declines.
            if (!(quietFirst && alarm.takeQuietReading(atMs, value)))
                happened = alarm.reading(atMs, value);
        }
        for (const AlarmEvent &event : happened) {
            // The times are printed back in seconds, so 10000 ms prints as "10". An event without
            // a value prints "-".
            events.append(QStringLiteral("%1 %2 %3")
                              .arg(double(event.atMs) / 1000)
                              .arg(kindName(event.kind),
                                   event.value ? QString::number(*event.value) : QStringLiteral("-")));
        }
    }
    return events;
}

} // namespace

// One channel's alarm: readings, lost data and acknowledgements in, states and events out.
class TestChannelAlarm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequences_data();
    void sequences();
    void onDelayTellsWhenToAsk();
    void valueAtTheLimitInTheInstrumentsDigitsIsNotBeyondIt();
};

// Each row gives the limits, a script for play, the events it must produce and the state named by
// stateName at the end.
void TestChannelAlarm::sequences_data()
{
    QTest::addColumn<QString>("limits");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("state");

    QTest::newRow("inside the limits nothing happens")
        << "low=10 high=40" << "0 20; 1 40; 2 10" << QStringList{} << "normal";
    // With no limits set, even values of ±1e30 raise nothing.
    QTest::newRow("no limits, no alarm") << "" << "0 1e30; 1 -1e30" << QStringList{} << "normal";

    // Rising and acknowledging.
    QTest::newRow("above the high limit rises at once without a delay")
        << "high=40" << "0 20; 1 40.5" << QStringList{"1 high 40.5"} << "unacknowledged high";
    QTest::newRow("below the low limit")
        << "low=10" << "0 9.5" << QStringList{"0 low 9.5"} << "unacknowledged low";
    QTest::newRow("acknowledged, then back inside: normal")
        << "high=40" << "0 41; 2 ack; 3 41.5; 4 39"
        << QStringList{"0 high 41", "2 ack 41", "4 cleared 39"} << "normal";
    // The acknowledgements at 1 and 4 find nothing unacknowledged and give no event.
    QTest::newRow("an acknowledgement with nothing waiting does nothing")
        << "high=40" << "0 20; 1 ack; 2 41; 3 ack; 4 ack"
        << QStringList{"2 high 41", "3 ack 41"} << "acknowledged high";

    // Deadband.
    QTest::newRow("deadband: inside the limit but not by the deadband stays in alarm")
        << "high=40 deadband=0.5" << "0 41; 1 39.6; 2 40; 3 39.9" << QStringList{"0 high 41"}
        << "unacknowledged high";
    // 39.5 is exactly the limit less the deadband and does clear, so that edge is inclusive.
    QTest::newRow("deadband: back by the whole deadband clears")
        << "high=40 deadband=0.5" << "0 41; 1 39.6; 2 39.5" << QStringList{"0 high 41", "2 cleared 39.5"}
        << "normal";
    // A low alarm at 10 with deadband 1 needs a reading of 11 or more to clear, so 10.5 is not
    // enough.
    QTest::newRow("deadband of a low limit counts upwards")
        << "low=10 deadband=1" << "0 9; 1 10.5; 2 11" << QStringList{"0 low 9", "2 cleared 11"} << "normal";
    QTest::newRow("deadband: hovering at the limit rises once")
        << "high=40 deadband=0.5" << "0 40.1; 1 39.9; 2 40.1; 3 39.8; 4 40.2"
        << QStringList{"0 high 40.1"} << "unacknowledged high";
    // Crossing straight over gives a clear and a new raise at the same time, in that order.
    QTest::newRow("from beyond one limit to beyond the other")
        << "low=10 high=40" << "0 41; 1 5" << QStringList{"0 high 41", "1 cleared 5", "1 low 5"}
        << "unacknowledged low";

    // On-delay.
    QTest::newRow("on-delay completed by readings")
        << "high=40 delay=10" << "0 41; 5 42; 10 41" << QStringList{"10 high 41"} << "unacknowledged high";
    // Asking when the delay ends raises the alarm with the last reading, even though no new
    // reading came.
    QTest::newRow("on-delay completed by asking, with no reading")
        << "high=40 delay=10" << "0 41; 10 ask" << QStringList{"10 high 41"} << "unacknowledged high";
    // The reading of 39 at 9 ends the delay. 41 at 10 starts a new one that would end at 20, so 19
    // is still too early.
    QTest::newRow("on-delay interrupted by a reading back inside")
        << "high=40 delay=10" << "0 41; 9 39; 10 41; 19 41" << QStringList{} << "normal";
    QTest::newRow("on-delay starts over after an interruption")
        << "high=40 delay=10" << "0 41; 9 39; 10 41; 20 ask" << QStringList{"20 high 41"}
        << "unacknowledged high";
    // The side changes at 5, so the delay for the low side runs from 5 and ends at 15.
    QTest::newRow("on-delay starts over when the value crosses to the other limit")
        << "low=10 high=40 delay=10" << "0 41; 5 5; 10 5; 15 ask" << QStringList{"15 low 5"}
        << "unacknowledged low";
    // The loss at 5 cancels the delay. The reading at 12 starts a new one that would end at 22, so
    // 21 is too early.
    QTest::newRow("on-delay is interrupted when the data is lost")
        << "high=40 delay=10" << "0 41; 5 lost; 12 41; 21 41" << QStringList{} << "normal";

    // Latching.
    QTest::newRow("not latched: unacknowledged and back inside is normal")
        << "high=40" << "0 41; 1 39" << QStringList{"0 high 41", "1 cleared 39"} << "normal";
    QTest::newRow("latched: back inside waits for the acknowledgement")
        << "high=40 latched" << "0 41; 1 39" << QStringList{"0 high 41", "1 cleared 39"}
        << "cleared unacknowledged high";
    QTest::newRow("latched: the acknowledgement then returns it to normal")
        << "high=40 latched" << "0 41; 1 39; 2 ack" << QStringList{"0 high 41", "1 cleared 39", "2 ack 39"}
        << "normal";
    QTest::newRow("latched: acknowledged before it cleared needs nothing more")
        << "high=40 latched" << "0 41; 1 ack; 2 39" << QStringList{"0 high 41", "1 ack 41", "2 cleared 39"}
        << "normal";
    QTest::newRow("latched: beyond the limit again while waiting rises again")
        << "high=40 latched" << "0 41; 1 39; 2 43" << QStringList{"0 high 41", "1 cleared 39", "2 high 43"}
        << "unacknowledged high";

    // No data.
    QTest::newRow("stale while active keeps the alarm and says no data once")
        << "high=40" << "0 41; 5 lost; 6 lost" << QStringList{"0 high 41", "5 no data 41"}
        << "unacknowledged high no data";
    QTest::newRow("no data can be acknowledged")
        << "high=40" << "0 41; 5 lost; 6 ack" << QStringList{"0 high 41", "5 no data 41", "6 ack 41"}
        << "acknowledged high no data";
    QTest::newRow("silence never clears: the next reading decides")
        << "high=40" << "0 41; 5 lost; 600 39" << QStringList{"0 high 41", "5 no data 41", "600 cleared 39"}
        << "normal";
    // A reading beyond the limit ends the no-data state without any event, and the alarm stays
    // raised.
    QTest::newRow("data back beyond the limit: the alarm stands, no data is over")
        << "high=40" << "0 41; 5 lost; 9 42" << QStringList{"0 high 41", "5 no data 41"} << "unacknowledged high";
    QTest::newRow("lost data without an alarm says nothing") << "high=40" << "0 20; 5 lost" << QStringList{}
                                                               << "normal";
    // A NaN is no reading for the limits. Once the alarm is raised, it counts as lost data and
    // gives a no-data event.
    QTest::newRow("NaN neither raises nor clears")
        << "high=40" << "0 nan; 1 20; 2 nan; 3 41; 4 nan"
        << QStringList{"3 high 41", "4 no data 41"} << "unacknowledged high no data";
    QTest::newRow("an infinity neither raises nor clears")
        << "low=10 high=40" << "0 inf; 1 41; 2 inf" << QStringList{"1 high 41", "2 no data 41"}
        << "unacknowledged high no data";

    // Limits changed while active.
    QTest::newRow("a limit raised past the value clears by the deadband rules")
        << "high=40 deadband=0.5" << "0 41; 1 limits high=41.2 deadband=0.5"
        << QStringList{"0 high 41"} << "unacknowledged high";
    QTest::newRow("a limit raised well past the value clears")
        << "high=40" << "0 41; 1 limits high=45" << QStringList{"0 high 41", "1 cleared 41"} << "normal";
    // New limits are checked against the last reading at once: 38 is above the new high of 35.
    QTest::newRow("a lowered limit raises with the last value")
        << "high=40" << "0 38; 1 limits high=35" << QStringList{"1 high 38"} << "unacknowledged high";
    // The delay starts when the limits change at 1, so the alarm is due at 11.
    QTest::newRow("a lowered limit with a delay starts the delay then")
        << "high=40 delay=10" << "0 38; 1 limits high=35 delay=10; 11 ask" << QStringList{"11 high 38"}
        << "unacknowledged high";
    // Removing the limits clears even a latched alarm, and nothing is left to acknowledge.
    QTest::newRow("limits removed: normal, nothing left to acknowledge")
        << "high=40 latched" << "0 41; 1 limits" << QStringList{"0 high 41", "1 cleared 41"} << "normal";
    QTest::newRow("limits removed from a latched alarm that waits")
        << "high=40 latched" << "0 41; 1 39; 2 limits" << QStringList{"0 high 41", "1 cleared 39"} << "normal";
    // A 41 is inside the new high of 50, but while there is no data the last value is not checked
    // against the new limits.
    QTest::newRow("limits changed while no data: the alarm stands")
        << "high=40" << "0 41; 1 lost; 2 limits high=50" << QStringList{"0 high 41", "1 no data 41"}
        << "unacknowledged high no data";
}

// Every script is played twice, once with every reading going to reading and once through the
// quiet way first. Both runs must give the same events and end in the same state.
void TestChannelAlarm::sequences()
{
    QFETCH(QString, limits);
    QFETCH(QString, script);
    QFETCH(QStringList, events);
    QFETCH(QString, state);

    ChannelAlarm alarm;
    QVERIFY(alarm.setLimits(limitsFrom(limits), 0).empty());
    QCOMPARE(play(alarm, script), events);
    QCOMPARE(stateName(alarm.state()), state);
    // The owner's quiet way for the usual reading must come to the same.
    ChannelAlarm quiet;
    quiet.setLimits(limitsFrom(limits), 0);
    QCOMPARE(play(quiet, script, true), events);
    QCOMPARE(quiet.state(), alarm.state());
    // Only the unacknowledged and acknowledged conditions count as active. Normal and cleared
    // unacknowledged do not.
    QCOMPARE(alarm.state().isActive(), state.startsWith(QLatin1String("unack")) || state.startsWith(QLatin1String("ack")));
}

void TestChannelAlarm::onDelayTellsWhenToAsk()
{
    ChannelAlarm alarm;
    // A reading at 3000 ms with a 10 s delay makes the alarm due at 13000.
    alarm.setLimits(limitsFrom(QStringLiteral("high=40 deadband=0.5 delay=10")), 0);
    QCOMPARE(alarm.nextDueMs(), std::nullopt);
    QVERIFY(alarm.reading(3000, 41).empty());
    QCOMPARE(alarm.nextDueMs(), 13000);
    // Readings beyond the limit do not move the end of the delay, and asking early does nothing.
    QVERIFY(alarm.reading(8000, 45).empty());
    QVERIFY(alarm.advance(12999).empty());
    QCOMPARE(alarm.nextDueMs(), 13000);
    const ChannelAlarm::Events raised = alarm.advance(13000);
    QCOMPARE(raised.size(), 1u);
    // The event takes the latest reading, 45, and its time is the end of the delay, not the time
    // of a reading.
    QCOMPARE(raised.front(), (AlarmEvent{AlarmEvent::Kind::RaisedHigh, 13000, 45.0f}));
    QCOMPARE(alarm.state().sinceMs, 13000);
    // limit() gives the limit of the side that was raised, here the high of 40.
    QCOMPARE(alarm.limit(), 40.0);
    QCOMPARE(alarm.nextDueMs(), std::nullopt);

    // A wall clock set back starts the delay over rather than stretching it without end.
    ChannelAlarm setBack;
    setBack.setLimits(limitsFrom(QStringLiteral("high=40 delay=10")), 0);
    // The clock going back from 1,000,000 ms to 5000 restarts the delay at 5000, so it ends at
    // 15000 instead of 1,010,000.
    setBack.reading(1'000'000, 41);
    setBack.reading(5000, 41);
    QCOMPARE(setBack.nextDueMs(), 15000);
}

void TestChannelAlarm::valueAtTheLimitInTheInstrumentsDigitsIsNotBeyondIt()
{
    // 39.9 as a float is a little above 39.9 as a double: compared naively, the limit itself would
    // raise the alarm, and the deadband's edge would not clear it.
    ChannelAlarm alarm;
    alarm.setLimits(limitsFrom(QStringLiteral("high=39.9 deadband=0.1")), 0);
    // 39.9f sits at the limit and must not raise. 39.91f raises. 39.8f, which is the limit less
    // the deadband, clears.
    QVERIFY(alarm.reading(0, 39.9f).empty());
    QCOMPARE(alarm.reading(1000, 39.91f).size(), 1u);
    QCOMPARE(alarm.reading(2000, 39.8f).size(), 1u);
    QCOMPARE(alarm.state().condition, AlarmCondition::Normal);
}

QTEST_GUILESS_MAIN(TestChannelAlarm)
#include "tst_channel_alarm.moc"
