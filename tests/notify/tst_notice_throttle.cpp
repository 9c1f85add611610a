// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "notify/notice_throttle.h"

#include <QTest>

#include <vector>

namespace {

// One scripted input for the throttle: the time of a rise in milliseconds and the channel that
// rises then.
struct Rise
{
    qint64 atMs;
    int channel;
};

// One expected notice: the time the loop below takes it, which is the throttle's own due time, and
// the summary it must carry.
struct Sent
{
    qint64 atMs;
    QString summary;
};

// Derives a whole AlarmRise from the channel number, so rows need give only a number. Odd channels
// rise High and even ones Low, and the summaries the rows expect ("L1: alarm high", "L2: alarm
// low") rest on that. Channel 3, for instance, gives label "L3", value 30.5 and limit 30.
AlarmRise riseOf(int channel)
{
    AlarmRise rise;
    rise.channel = channel;
    rise.label = QStringLiteral("L%1").arg(channel);
    rise.side = channel % 2 ? AlarmSide::High : AlarmSide::Low;
    rise.value = float(channel * 10 + 0.5);
    rise.limit = channel * 10;
    return rise;
}

} // namespace

// QTest columns can carry only registered metatypes, and both vectors are column types below.
Q_DECLARE_METATYPE(std::vector<Rise>)
Q_DECLARE_METATYPE(std::vector<Sent>)

class TstNoticeThrottle : public QObject
{
    Q_OBJECT

private slots:
    // Rises in, notices out, each at the time the throttle asked to be asked.
    void noticesFollowTheRises_data()
    {
        QTest::addColumn<std::vector<Rise>>("rises");
        QTest::addColumn<std::vector<Sent>>("sent");

        // A rise at 0 makes the throttle due at 1000, and the notice is taken then and no sooner.
        QTest::newRow("one rise, one notice a second later") << std::vector<Rise>{{0, 1}}
                                                             << std::vector<Sent>{{1000, "L1: alarm high"}};
        // The due time is set by the first rise, 0 + 1000. Rises at 100 and 999 join that
        // gathering without pushing it back. The summary names the labels in channel order, L1
        // first, though channel 3 rose first.
        QTest::newRow("several rising together share one summary")
            << std::vector<Rise>{{0, 3}, {100, 1}, {999, 2}} << std::vector<Sent>{{1000, "3 alarms: L1, L2, L3"}};
        // The first gathering closed with its notice at 1000, so the rise at 1500 opens a new one,
        // due 1000 ms later at 2500.
        QTest::newRow("a rise after the gathering gets a notice of its own")
            << std::vector<Rise>{{0, 1}, {1500, 2}} << std::vector<Sent>{{1000, "L1: alarm high"}, {2500, "L2: alarm low"}};
        // The minute runs from the notice, not from the rise. The rise at 60 999 comes 59 999 ms
        // after the notice at 1000, so it is still held back.
        QTest::newRow("a channel rising again within the minute is not named again")
            << std::vector<Rise>{{0, 1}, {30'000, 1}, {60'999, 1}} << std::vector<Sent>{{1000, "L1: alarm high"}};
        // 61 000 is exactly 60 000 ms after the notice at 1000, which is enough: the channel is
        // named again, and that notice is due at 62 000.
        QTest::newRow("a minute after its notice a channel is named again")
            << std::vector<Rise>{{0, 1}, {61'000, 1}}
            << std::vector<Sent>{{1000, "L1: alarm high"}, {62'000, "L1: alarm high"}};
        QTest::newRow("a channel twice in one gathering is named once")
            << std::vector<Rise>{{0, 1}, {200, 1}} << std::vector<Sent>{{1000, "L1: alarm high"}};
        // At 20 000 channel 1 is still inside its minute from 1000, so only channels 2 and 4 make
        // the summary at 21 000.
        QTest::newRow("a summary leaves out the channel named lately")
            << std::vector<Rise>{{0, 1}, {20'000, 1}, {20'000, 2}, {20'000, 4}}
            << std::vector<Sent>{{1000, "L1: alarm high"}, {21'000, "2 alarms: L2, L4"}};
        // Rises every 5000 ms from 0 to 145 000. Trace: a notice at 1000. Rises up to 60 000 fall
        // inside its minute. The rise at 65 000 is the first past it, giving a notice at 66 000.
        // After that the first rise past 126 000 is at 130 000, giving 131 000.
        QTest::newRow("a flood of one channel, one notice a minute")
            << [] {
                   std::vector<Rise> rises;
                   for (qint64 t = 0; t < 150'000; t += 5000)
                       rises.push_back({t, 5});
                   return rises;
               }()
            << std::vector<Sent>{{1000, "L5: alarm high"}, {66'000, "L5: alarm high"}, {131'000, "L5: alarm high"}};
    }
    // Drives the throttle as its owner would, then compares the whole list of notices taken with
    // the row, in order.
    void noticesFollowTheRises()
    {
        QFETCH(std::vector<Rise>, rises);
        QFETCH(std::vector<Sent>, sent);

        NoticeThrottle throttle;
        std::vector<Sent> got;
        // Plays the owner: at each rise, first any notice due by then, then the rise.
        auto takeDue = [&](qint64 untilMs) {
            // Takes every notice due by untilMs, one after the other, since taking one can make
            // the next due time follow.
            while (const std::optional<qint64> due = throttle.dueMs()) {
                if (*due > untilMs)
                    break;
                // One millisecond early must yield nothing, so dueMs() is the exact moment a
                // notice becomes available and not just a bound.
                QVERIFY(!throttle.take(*due - 1));
                const std::optional<Notice> notice = throttle.take(*due);
                QVERIFY(notice);
                got.push_back({*due, notice->summary});
            }
        };
        // The notices due by a rise's time are taken before the rise is added, so a rise at the
        // very millisecond a notice is due does not join that notice.
        for (const Rise &rise : rises) {
            takeDue(rise.atMs);
            throttle.add(rise.atMs, riseOf(rise.channel));
        }
        // After the last rise, the largest time flushes every notice still pending.
        takeDue(std::numeric_limits<qint64>::max());

        // Sizes are compared first so that indexing got[i] below stays in range.
        QCOMPARE(got.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            QCOMPARE(got[i].atMs, sent[i].atMs);
            QCOMPARE(got[i].summary, sent[i].summary);
        }
    }

    // Checks the notice's full body text and its priority, alone and for a gathering of two.
    void aNoticeNamesLabelValueAndLimit()
    {
        NoticeThrottle throttle;
        // Aggregate order as used here: channel, label, side, priority, value, limit. The expected
        // body shows the limit 40.0 printed as "40".
        AlarmRise bath{1, QStringLiteral("Bath"), AlarmSide::High, AlarmPriority::Warning, 41.5f, 40.0};
        AlarmRise pressure{3, QStringLiteral("Pressure"), AlarmSide::Low, AlarmPriority::Alarm, 0.25f, 0.5};
        throttle.add(0, bath);
        const std::optional<Notice> alone = throttle.take(1000);
        QVERIFY(alone);
        QCOMPARE(alone->summary, QStringLiteral("Bath: alarm high"));
        QCOMPARE(alone->body, QStringLiteral("Channel 1 (Bath): alarm high, value 41.5, limit 40"));
        QCOMPARE(alone->priority, AlarmPriority::Warning);

        // A new channel number, because channel 1 was named at 1000 and would be held back within
        // its minute at 5000.
        bath.channel = 2;
        throttle.add(5000, bath);
        throttle.add(5000, pressure);
        // Both rises at 5000 form one gathering, due 1000 ms later at 6000.
        const std::optional<Notice> together = throttle.take(6000);
        QVERIFY(together);
        // One body line per alarm, joined by a newline, in channel order.
        QCOMPARE(together->body, QStringLiteral("Channel 2 (Bath): alarm high, value 41.5, limit 40\n"
                                                "Channel 3 (Pressure): alarm low, value 0.25, limit 0.5"));
        // The most urgent of the alarms it names.
        QCOMPARE(together->priority, AlarmPriority::Alarm);
    }
};

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TstNoticeThrottle)
#include "tst_notice_throttle.moc"
