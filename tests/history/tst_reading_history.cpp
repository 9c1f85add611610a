// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "history/older_readings.h"
#include "history/reading_history.h"

#include "point_list.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kStart = 1'797'163'200'000; // the run's start
using Channels = QList<int>;

PointList stored(const ReadingHistory &history, int channel)
{
    PointList points;
    history.channel(channel).forEach([&points](const HistoryPoint &point) { points.append(point); });
    return points;
}

RecordRow reading(qint64 utcMs, int channel, float value)
{
    return {utcMs, channel, {}, value, {}};
}

// An event row carries no value; its event is bound to the row's channel.
RecordRow eventRow(qint64 utcMs, int channel, EventKind kind)
{
    return {utcMs, channel, {}, std::nullopt, MonitorEvent::ofChannel(kind, channel)};
}

} // namespace

class TestReadingHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventsBreakLines_data();
    void eventsBreakLines();
    void readingsOutsideTheChannelsAreIgnored();

    void olderRowsGoInFrontOfLiveOnes();
    void rowsOfThisRunInTheRecordAreNotTakenTwice();
    void fileReadTwiceAddsNothing();
    void rowsOutOfOrderAreSorted();
    void aDayReadLaterGoesBetweenTheDaysAroundIt();
    void olderDaysAreThinnedAsTheHistoryKeepsThem();
    void rowsThatMakeNoSenseAreDropped_data();
    void rowsThatMakeNoSenseAreDropped();

    void alarmsOfTheRecordAndOfThisRunShowTogether();
};

void TestReadingHistory::eventsBreakLines_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("channel");
    QTest::addColumn<Channels>("broken");

    // all lists channels 1 to 8; channel 0 in a row gives the event no channel, so stale then
    // breaks nothing while port and run events break every line.
    const Channels all{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("stale: its channel") << "stale" << 3 << Channels{3};
    QTest::newRow("fresh: its channel starts a new line") << "fresh" << 2 << Channels{2};
    QTest::newRow("stale without a channel: none") << "stale" << 0 << Channels{};
    QTest::newRow("port lost: every channel") << "port lost" << 0 << all;
    // The error number after the words does not stop the match.
    QTest::newRow("port error with its number") << "port error 8005" << 0 << all;
    QTest::newRow("stopped") << "stopped" << 0 << all;
    QTest::newRow("no response") << "no response" << 0 << all;
    QTest::newRow("started: the program was not running before") << "started" << 0 << all;
    // The count after the words is likewise accepted.
    QTest::newRow("record resumed: readings were lost") << "record resumed 12 readings lost" << 0 << all;
    QTest::newRow("reset: none") << "reset" << 1 << Channels{};
    QTest::newRow("found: none") << "found KVD7351" << 0 << Channels{};
    QTest::newRow("settings saved: none") << "settings saved" << 0 << Channels{};
    // Extra letters after the words leave the text unrecognised: fromText returns nothing and no
    // line breaks.
    QTest::newRow("a word that only begins like an event: none") << "port lostx" << 0 << Channels{};
}

void TestReadingHistory::eventsBreakLines()
{
    QFETCH(QString, event);
    QFETCH(int, channel);
    QFETCH(Channels, broken);

    ReadingHistory history(kStart);
    // Channel n gets one reading at kStart + n ms of value n, so every channel has a line to
    // break.
    for (int n = 1; n <= ReadingHistory::kChannelCount; ++n)
        history.append(n, kStart + n, float(n));
    // As the record's words come back when its files are read.
    if (const std::optional<MonitorEvent> read = MonitorEvent::fromText(event, channel))
        history.applyEvent(kStart + 10 * kSecond, *read);
    for (int n = 1; n <= ReadingHistory::kChannelCount; ++n)
        history.append(n, kStart + 20 * kSecond, float(-n));

    // Each channel must hold its first reading, a break at 10 s only if listed in broken, then its
    // reading at 20 s.
    for (int n = 1; n <= ReadingHistory::kChannelCount; ++n) {
        PointList expected{{kStart + n, float(n)}};
        if (broken.contains(n))
            expected.append(gap(kStart + 10 * kSecond));
        expected.append({kStart + 20 * kSecond, float(-n)});
        QCOMPARE(stored(history, n), expected);
    }
}

void TestReadingHistory::readingsOutsideTheChannelsAreIgnored()
{
    // Channels 0 and 9 lie outside 1 to 8, NaN and infinite values are refused, and a break on
    // channel 9 is ignored; with nothing stored, earliestUtcMs is empty.
    ReadingHistory history(kStart);
    history.append(0, kStart, 1.0f);
    history.append(9, kStart, 1.0f);
    history.append(1, kStart, std::nanf(""));
    history.append(1, kStart, INFINITY);
    history.breakLine(9, kStart);
    QVERIFY(!history.earliestUtcMs());
}

void TestReadingHistory::olderRowsGoInFrontOfLiveOnes()
{
    ReadingHistory history(kStart);
    history.append(1, kStart + kSecond, 5.0f);
    history.append(2, kStart + 2 * kSecond, 6.0f);

    // Rows at or after the live start belong to this run and are refused; older ones are taken.
    OlderReadings older(history.liveSinceUtcMs());
    older.add(reading(kStart - 60 * kSecond, 1, 1.0f));
    older.add(reading(kStart - 50 * kSecond, 1, 2.0f));
    older.add(reading(kStart - 40 * kSecond, 3, 3.0f));
    // finish closes the batch before it is merged.
    older.finish();
    QSignalSpy changed(&history, &ReadingHistory::changed);
    history.mergeOlder(older);

    // One changed signal for the whole merge, however many channels it touched.
    QCOMPARE(changed.count(), 1);
    // The program was not running between the record's end and this run: no line across.
    QCOMPARE(stored(history, 1),
             (PointList{{kStart - 60 * kSecond, 1.0f}, {kStart - 50 * kSecond, 2.0f}, gap(kStart - 50 * kSecond),
                        {kStart + kSecond, 5.0f}}));
    // Channel 2 got no older rows, so its live line is untouched and gains no break.
    QCOMPARE(stored(history, 2), (PointList{{kStart + 2 * kSecond, 6.0f}}));
    // Channel 3 has only older rows and still ends them with a break.
    QCOMPARE(stored(history, 3), (PointList{{kStart - 40 * kSecond, 3.0f}, gap(kStart - 40 * kSecond)}));
    QCOMPARE(*history.earliestUtcMs(), kStart - 60 * kSecond);
    QCOMPARE(*history.newestUtcMs(), kStart + 2 * kSecond);
}

void TestReadingHistory::rowsOfThisRunInTheRecordAreNotTakenTwice()
{
    // Today's file is read after this run began writing to it.
    ReadingHistory history(kStart);
    history.append(1, kStart + kSecond, 5.0f);
    // Live: a reading at +1 s and a break at +30 s, both of which the record holds too.
    history.breakLine(1, kStart + 30 * kSecond);

    OlderReadings older(history.liveSinceUtcMs());
    // add reports whether it took the row; one a second before the run is taken.
    QVERIFY(older.add(reading(kStart - kSecond, 1, 4.0f)));
    // At the run's start or later: refused, already in the history live.
    QVERIFY(!older.add(reading(kStart + kSecond, 1, 5.0f)));
    QVERIFY(!older.add(eventRow(kStart + 30 * kSecond, 1, EventKind::Stale)));
    older.finish();
    history.mergeOlder(older);

    QCOMPARE(stored(history, 1),
             (PointList{{kStart - kSecond, 4.0f}, gap(kStart - kSecond), {kStart + kSecond, 5.0f}, gap(kStart + 30 * kSecond)}));
}

void TestReadingHistory::fileReadTwiceAddsNothing()
{
    ReadingHistory history(kStart);
    history.append(1, kStart, 5.0f);
    OlderReadings older(history.liveSinceUtcMs());
    older.add(reading(kStart - 2 * kSecond, 1, 1.0f));
    older.add(reading(kStart - kSecond, 1, 2.0f));
    older.finish();
    history.mergeOlder(older);
    const PointList once = stored(history, 1);

    QSignalSpy changed(&history, &ReadingHistory::changed);
    // The same batch merged again finds its span read already.
    history.mergeOlder(older);
    QCOMPARE(stored(history, 1), once);
    // So neither the points change nor changed is emitted.
    QCOMPARE(changed.count(), 0);
}

void TestReadingHistory::rowsOutOfOrderAreSorted()
{
    // Today's file read before yesterday's, and a clock stepped back within one of them.
    OlderReadings older(kStart);
    older.add(reading(kStart - 10 * kSecond, 1, 10.0f));
    // Stopped with no channel breaks every line, channel 1 included.
    older.add(eventRow(kStart - 9 * kSecond, 0, EventKind::Stopped));
    older.add(reading(kStart - 100 * kSecond, 1, 1.0f));
    older.add(reading(kStart - 90 * kSecond, 1, 3.0f));
    older.add(reading(kStart - 95 * kSecond, 1, 2.0f));
    older.finish();
    ReadingHistory history(kStart);
    history.mergeOlder(older);

    // The readings at -100, -95 and -90 s come back in time order, and the break follows -10 s.
    QCOMPARE(stored(history, 1),
             (PointList{{kStart - 100 * kSecond, 1.0f}, {kStart - 95 * kSecond, 2.0f}, {kStart - 90 * kSecond, 3.0f},
                        {kStart - 10 * kSecond, 10.0f}, gap(kStart - 9 * kSecond)}));
}

void TestReadingHistory::aDayReadLaterGoesBetweenTheDaysAroundIt()
{
    constexpr qint64 kHour = 3600 * kSecond;
    constexpr qint64 kMinute = 60 * kSecond;
    ReadingHistory history(kStart);
    // Each call reads one minute of channel 1, value at fromMs and value + 1 a minute later, and
    // merges it as its own batch.
    const auto merge = [&history](qint64 fromMs, float value) {
        OlderReadings older(history.liveSinceUtcMs());
        older.add(reading(fromMs, 1, value));
        older.add(reading(fromMs + kMinute, 1, value + 1));
        older.thinNewest();
        older.finish();
        history.mergeOlder(older);
    };
    merge(kStart - 10 * kHour, 1.0f);
    merge(kStart - 2 * kHour, 5.0f);
    // Read out of order, this minute goes between the other two.
    merge(kStart - 6 * kHour, 3.0f);
    merge(kStart - 6 * kHour, 7.0f); // the same stretch again: already read

    // No line joins parts that were read apart: what lies between them was not read.
    QCOMPARE(stored(history, 1),
             (PointList{{kStart - 10 * kHour, 1.0f}, {kStart - 10 * kHour + kMinute, 2.0f},
                        gap(kStart - 10 * kHour + kMinute), {kStart - 6 * kHour, 3.0f},
                        {kStart - 6 * kHour + kMinute, 4.0f}, gap(kStart - 6 * kHour + kMinute),
                        {kStart - 2 * kHour, 5.0f}, {kStart - 2 * kHour + kMinute, 6.0f},
                        gap(kStart - 2 * kHour + kMinute)}));
    // wasRead holds inside a merged minute and not in the unread hours between.
    QVERIFY(history.wasRead(kStart - 6 * kHour + 30 * kSecond));
    QVERIFY(!history.wasRead(kStart - 4 * kHour));
}

void TestReadingHistory::olderDaysAreThinnedAsTheHistoryKeepsThem()
{
    // Three days back a second's readings are kept per minute, their lowest and highest; the
    // last day's are kept as they came.
    constexpr qint64 kThreeDaysAgo = kStart - 3 * 24 * 3600 * kSecond;
    // The 120 older readings span two minutes three days back; three more fall within the last
    // day.
    OlderReadings older(kStart);
    for (int s = 119; s >= 0; --s) // out of order within the file
        older.add(reading(kThreeDaysAgo + s * kSecond, 1, float(s)));
    older.add(reading(kStart - 2 * kSecond, 1, 7.0f));
    older.add(reading(kStart - kSecond, 1, 8.0f));
    older.add(reading(kStart - kSecond / 2, 1, 9.0f));
    // After thinning, each old minute keeps its lowest and highest: 0 and 59, then 60 and 119,
    // each at its own time.
    older.thinNewest();
    older.finish();

    // The three readings of the last day come back unthinned, even the two within one second.
    QCOMPARE(pointList(older.points(1)),
             (PointList{{kThreeDaysAgo, 0.0f}, {kThreeDaysAgo + 59 * kSecond, 59.0f},
                        {kThreeDaysAgo + 60 * kSecond, 60.0f}, {kThreeDaysAgo + 119 * kSecond, 119.0f},
                        {kStart - 2 * kSecond, 7.0f}, {kStart - kSecond, 8.0f}, {kStart - kSecond / 2, 9.0f}}));
    // spanUtcMs pairs the earliest and the newest time taken.
    QCOMPARE(*older.spanUtcMs(), std::pair(kThreeDaysAgo, kStart - kSecond / 2));
}

void TestReadingHistory::rowsThatMakeNoSenseAreDropped_data()
{
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<int>("channel");
    QTest::addColumn<float>("value"); // NaN with an event: none
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("taken");

    // A second before the run, so only the row's own content decides.
    const qint64 t = kStart - kSecond;
    const float none = std::nanf("");
    QTest::newRow("a reading") << t << 4 << 1.5f << "" << true;
    QTest::newRow("a reading of channel 0") << t << 0 << 1.5f << "" << false;
    QTest::newRow("a reading of channel 9") << t << 9 << 1.5f << "" << false;
    QTest::newRow("a reading that is infinite") << t << 1 << float(INFINITY) << "" << false;
    // A time of 0 counts as no time.
    QTest::newRow("a reading without a time") << qint64(0) << 1 << 1.5f << "" << false;
    // An alarm row with a value is accepted; only that it is taken is checked.
    QTest::newRow("an alarm event with its channel's value: no reading") << t << 1 << 1.5f << "alarm high" << true;
    // Stale needs a channel; with channel 0 the row is refused.
    QTest::newRow("stale without its channel") << t << 0 << none << "stale" << false;
    QTest::newRow("an event that leaves the lines alone") << t << 0 << none << "settings saved" << true;
    // A row exactly at the run's start belongs to this run and is refused.
    QTest::newRow("a row from this run") << kStart << 1 << 1.5f << "" << false;
}

void TestReadingHistory::rowsThatMakeNoSenseAreDropped()
{
    QFETCH(qint64, utcMs);
    QFETCH(int, channel);
    QFETCH(float, value);
    QFETCH(QString, event);
    QFETCH(bool, taken);

    OlderReadings older(kStart);
    // Event rows with NaN carry no value; rows without an event keep theirs, NaN or infinite, for
    // add to judge.
    const std::optional<float> read = event.isEmpty() || !std::isnan(value) ? std::optional(value) : std::nullopt;
    QCOMPARE(older.add({utcMs, channel, {}, read, MonitorEvent::fromText(event, channel)}), taken);
    // Each refused row counts once in droppedRows; taken rows add none.
    QCOMPARE(older.droppedRows(), taken ? 0 : 1);
}

void TestReadingHistory::alarmsOfTheRecordAndOfThisRunShowTogether()
{
    using Period = AlarmPeriods::Period;
    ReadingHistory history(kStart);
    QSignalSpy changed(&history, &ReadingHistory::changed);
    history.append(1, kStart + kSecond, 41.0f);
    history.applyEvent(kStart + kSecond, MonitorEvent::ofChannel(EventKind::AlarmHigh, 1));
    // One changed for the reading and one for the alarm's rise.
    QCOMPARE(changed.count(), 2); // the rise alone redraws
    // A reading on another channel moves the newest time to +5 s.
    history.append(2, kStart + 5 * kSecond, 1.0f);
    // Still active: it runs to the newest reading, whichever channel's.
    QCOMPARE(history.alarmPeriods(1), (std::vector<Period>{{kStart + kSecond, kStart + 5 * kSecond}}));

    OlderReadings older(history.liveSinceUtcMs());
    older.startFile();
    // The record's own alarm on channel 1 runs from -60 s to -30 s, before the run.
    older.add(reading(kStart - 60 * kSecond, 1, 45.0f));
    older.add(eventRow(kStart - 60 * kSecond, 1, EventKind::AlarmHigh));
    older.add(eventRow(kStart - 30 * kSecond, 1, EventKind::AlarmCleared));
    // Rows of this run that the record holds too are this run's already.
    older.add(eventRow(kStart + kSecond, 1, EventKind::AlarmHigh));
    // Also this run's and refused, so the live alarm is not closed at +3 s.
    older.add(eventRow(kStart + 3 * kSecond, 1, EventKind::AlarmCleared));
    older.finish();
    history.mergeOlder(older);

    // Clearing at +7 s closes the live period.
    history.applyEvent(kStart + 7 * kSecond, MonitorEvent::ofChannel(EventKind::AlarmCleared, 1));
    QCOMPARE(history.alarmPeriods(1), (std::vector<Period>{{kStart - 60 * kSecond, kStart - 30 * kSecond},
                                                            {kStart + kSecond, kStart + 7 * kSecond}}));
    // Channel 2 never had an alarm.
    QVERIFY(history.alarmPeriods(2).empty());
}

QTEST_APPLESS_MAIN(TestReadingHistory)
#include "tst_reading_history.moc"
