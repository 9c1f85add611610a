// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "history/channel_history.h"

#include "point_list.h"

#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Times in these tests are UTC milliseconds, so a second is 1000 and a day is 86,400,000.
constexpr qint64 kSecond = 1000;
constexpr qint64 kDay = 24 * 3600 * kSecond;
// A day at noon, away from any step boundary.
constexpr qint64 kStart = 1'797'163'200'000;

// Appends the points one by one in list order, so thinning, break merging and the clamping of
// times that step back run as they do for live readings; reordering a row's list changes what is
// kept.
ChannelHistory historyOf(const PointList &points)
{
    ChannelHistory history;
    for (const HistoryPoint &point : points)
        history.append(point);
    return history;
}

PointList stored(const ChannelHistory &history)
{
    PointList points;
    history.forEach([&points](const HistoryPoint &point) { points.append(point); });
    return points;
}

// `count` readings spread evenly over one second from `fromMs`, the `i`-th of value `value(i)`.
template <typename Value>
PointList flood(qint64 fromMs, int count, Value value)
{
    PointList points;
    for (int i = 0; i < count; ++i)
        points.append({fromMs + i * 1000 / count, float(value(i))});
    return points;
}

} // namespace

// Each `_data` slot fills a table, and the slot of the same name without the suffix runs once per
// row, taking its columns with QFETCH.
class TestChannelHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thinning_data();
    void thinning();
    void gaps_data();
    void gaps();

    void lastDayIsKeptWholeAndOlderDaysThinned();
    void floodOfAMillionReadingsStaysSmall();

    void reductionForDrawing_data();
    void reductionForDrawing();
    void readingUnderThePointer_data();
    void readingUnderThePointer();
};

void TestChannelHistory::thinning_data()
{
    QTest::addColumn<PointList>("appended");
    QTest::addColumn<PointList>("kept");

    PointList everySecond;
    // The 37 ms offset keeps each reading well inside its own second; at one reading a second
    // nothing is thinned, so the kept column equals the appended one.
    for (int i = 0; i < 120; ++i)
        everySecond.append({kStart + i * kSecond + 37, float(i % 7) - 3.5f});
    QTest::newRow("one reading a second: every reading") << everySecond << everySecond;

    const PointList two{{kStart + 100, 1.0f}, {kStart + 900, 2.0f}};
    // Two readings in one second are its lowest and its highest, so neither is dropped.
    QTest::newRow("two readings in one second: both") << two << two;

    // Values run 10 to 12 except 80 at i = 300 and -50 at i = 700; those two are the second's
    // extremes, at kStart + 300 and kStart + 700.
    QTest::newRow("a flood keeps the lowest and the highest of each second, in time order")
        << flood(kStart, 1000, [](int i) { return i == 700 ? -50.0 : i == 300 ? 80.0 : 10.0 + i % 3; })
        << PointList{{kStart + 300, 80.0f}, {kStart + 700, -50.0f}};
    // All 500 values are equal; the test expects the earliest (kStart) and the latest (kStart +
    // 998), not one point.
    QTest::newRow("a level flood keeps the first and the latest reading")
        << flood(kStart, 500, [](int) { return 4.25; }) << PointList{{kStart, 4.25f}, {kStart + 998, 4.25f}};
    // Every value is 0 except 1e6 at i = 999: the lowest is kept at kStart, where it first occurs,
    // and the spike at kStart + 999.
    QTest::newRow("a one-reading spike in a flood survives")
        << flood(kStart, 1000, [](int i) { return i == 999 ? 1e6 : 0.0; })
        << PointList{{kStart, 0.0f}, {kStart + 999, 1e6f}};

    // The first second climbs 0 to 99 (kept: 0 at kStart, 99 at +990); the next falls 0 to -99
    // (kept: 0 at +1000, -99 at +1990). The kept list is written out of time order.
    PointList twoSeconds = flood(kStart, 100, [](int i) { return i; });
    twoSeconds += flood(kStart + kSecond, 100, [](int i) { return -i; });
    QTest::newRow("each second thinned on its own")
        << twoSeconds
        << PointList{{kStart, 0.0f}, {kStart + 990, 99.0f}, {kStart + 1990, -99.0f}, {kStart + kSecond, 0.0f}};
}

void TestChannelHistory::thinning()
{
    QFETCH(PointList, appended);
    QFETCH(PointList, kept);
    PointList expected = kept;
    // Rows may list kept points in any order; sorting by utcMs matches the time order stored()
    // returns.
    std::sort(expected.begin(), expected.end(), [](const HistoryPoint &a, const HistoryPoint &b) { return a.utcMs < b.utcMs; });
    QCOMPARE(stored(historyOf(appended)), expected);
}

void TestChannelHistory::gaps_data()
{
    QTest::addColumn<PointList>("appended");
    QTest::addColumn<PointList>("kept");

    const qint64 t = kStart;
    QTest::newRow("a break between two readings")
        << PointList{{t, 1.0f}, gap(t + 20 * kSecond), {t + 30 * kSecond, 2.0f}}
        << PointList{{t, 1.0f}, gap(t + 20 * kSecond), {t + 30 * kSecond, 2.0f}};
    QTest::newRow("a break before any reading separates nothing")
        << PointList{gap(t), {t + kSecond, 1.0f}} << PointList{{t + kSecond, 1.0f}};
    // The second of two breaks with no reading between them adds nothing; the first, at t + 5 s,
    // stands.
    QTest::newRow("breaks in a row are one")
        << PointList{{t, 1.0f}, gap(t + 5 * kSecond), gap(t + 9 * kSecond), {t + 10 * kSecond, 2.0f}}
        << PointList{{t, 1.0f}, gap(t + 5 * kSecond), {t + 10 * kSecond, 2.0f}};
    // The break at t + 300 splits one second into two runs: 1, 5, 3 keeps 1 and 5, and 2, 9, 4
    // keeps 2 and 9.
    QTest::newRow("a break splits a flooded second into runs thinned apart")
        << PointList{{t, 1.0f}, {t + 100, 5.0f}, {t + 200, 3.0f}, gap(t + 300), {t + 400, 2.0f}, {t + 500, 9.0f}, {t + 600, 4.0f}}
        << PointList{{t, 1.0f}, {t + 100, 5.0f}, gap(t + 300), {t + 400, 2.0f}, {t + 500, 9.0f}};
    // A second break within the same second is dropped even with a reading between, so the
    // readings at t + 200 and t + 400 end up joined.
    QTest::newRow("only the first break of a second is kept")
        << PointList{{t, 1.0f}, gap(t + 100), {t + 200, 2.0f}, gap(t + 300), {t + 400, 3.0f}}
        << PointList{{t, 1.0f}, gap(t + 100), {t + 200, 2.0f}, {t + 400, 3.0f}};
    // The reading at t, appended after one at t + 10 s, is stored at t + 10 s, and so is the break
    // at t + 5 s: stored times never go back.
    QTest::newRow("a reading from a clock stepped back is taken at the newest time")
        << PointList{{t + 10 * kSecond, 1.0f}, {t, 2.0f}, gap(t + 5 * kSecond)}
        << PointList{{t + 10 * kSecond, 1.0f}, {t + 10 * kSecond, 2.0f}, gap(t + 10 * kSecond)};
}

void TestChannelHistory::gaps()
{
    QFETCH(PointList, appended);
    QFETCH(PointList, kept);
    // No sorting here: points sharing one time, as in the stepped-back clock row, must keep their
    // appended order.
    QCOMPARE(stored(historyOf(appended)), kept);
}

void TestChannelHistory::lastDayIsKeptWholeAndOlderDaysThinned()
{
    // Three days at one reading a second, with a spike early on the first day.
    constexpr qint64 kSeconds = 3 * 24 * 3600;
    // One hour into the first day, on the same +250 ms offset as every reading, so it takes the
    // place of one reading.
    const qint64 spikeMs = kStart + 3600 * kSecond + 250;
    // The value depends only on the second's index, so each stored point's expected value can be
    // recomputed from its time.
    const auto valueAt = [](qint64 i) { return float(std::sin(double(i) / 600.0)); };
    ChannelHistory history;
    for (qint64 i = 0; i < kSeconds; ++i) {
        const qint64 ms = kStart + i * kSecond + 250;
        history.append(ms, ms == spikeMs ? 1000.0f : valueAt(i));
    }

    // The newest reading is at kStart + 259,199 s + 250 ms; the day back from it, both ends
    // counted, holds 86,401 readings, all expected unthinned.
    const qint64 newestMs = *history.newestUtcMs();
    const std::vector<HistoryPoint> lastDay = history.pointsIn(newestMs - kDay, newestMs);
    QCOMPARE(qint64(lastDay.size()), 24 * 3600 + 1);
    // (utcMs - kStart) / kSecond drops the 250 ms offset by integer division and gives back the
    // index i.
    for (const HistoryPoint &point : lastDay)
        QCOMPARE(point.value, valueAt((point.utcMs - kStart) / kSecond));

    // Older than the full-resolution span: two points a minute at most.
    constexpr qint64 kFullSeconds = 25 * 3600;
    // 25 hours at full resolution is 90,000 points; the other 169,200 seconds at two a minute add
    // 5,640, plus 4 to spare: 95,644.
    QCOMPARE_LE(qint64(history.pointCount()), kFullSeconds + 2 * (kSeconds - kFullSeconds) / 60 + 4);
    // The spike must survive the thinning of the first day as its highest point, at its own time.
    const std::vector<HistoryPoint> firstDay = history.pointsIn(kStart, kStart + kDay);
    const auto highest = std::max_element(firstDay.begin(), firstDay.end(), [](const HistoryPoint &a, const HistoryPoint &b) {
        return a.value < b.value;
    });
    QCOMPARE(highest->utcMs, spikeMs);
    QCOMPARE(highest->value, 1000.0f);
    QCOMPARE(*history.earliestUtcMs(), kStart + 250);
}

void TestChannelHistory::floodOfAMillionReadingsStaysSmall()
{
    // A million readings in 100 seconds, a slow wave with one deep dip.
    ChannelHistory history;
    // Ten readings to a millisecond (kStart + i / 10): the million span 100,000 ms, values cycling
    // 0 to 999.
    constexpr int kReadings = 1'000'000;
    for (int i = 0; i < kReadings; ++i)
        history.append(kStart + i / 10, i == 654'321 ? -999.0f : float(i % 1000));
    QCOMPARE_LE(history.pointCount(), std::size_t(2 * 100));
    const std::vector<HistoryPoint> all = history.pointsIn(kStart, kStart + 100 * kSecond);
    const auto [lowest, highest] = std::minmax_element(all.begin(), all.end(), [](const HistoryPoint &a, const HistoryPoint &b) {
        return a.value < b.value;
    });
    QCOMPARE(lowest->value, -999.0f);
    // The dip is at i = 654,321, so at kStart + 654,321 / 10 = kStart + 65,432.
    QCOMPARE(lowest->utcMs, kStart + 65'432);
    // 999 occurs in every cycle, so only its value is checked, not its time.
    QCOMPARE(highest->value, 999.0f);
}

void TestChannelHistory::reductionForDrawing_data()
{
    QTest::addColumn<PointList>("appended");
    QTest::addColumn<qint64>("fromMs");
    QTest::addColumn<qint64>("toMs");
    QTest::addColumn<qint64>("bucketMs");
    QTest::addColumn<PointList>("drawn");

    const qint64 t = kStart;
    // One reading a second for a minute, valued i % 5 except 50 at 17 s and -50 at 42 s.
    PointList minute;
    for (int i = 0; i < 60; ++i)
        minute.append({t + i * kSecond, i == 17 ? 50.0f : i == 42 ? -50.0f : float(i % 5)});
    // The range splits into buckets 10–19 s and 20–29 s: the first keeps 0 at 10 s and 50 at 17 s,
    // the second 0 at 20 s and 4 at 29 s (4 also falls at 24 s). Readings at 9 s and 30 s, just
    // outside, come along so the line reaches the edges.
    QTest::newRow("a bucket of ten seconds keeps its lowest and highest, the edges their neighbours")
        << minute << t + 10 * kSecond << t + 29 * kSecond << 10 * kSecond
        << PointList{{t + 9 * kSecond, 4.0f}, {t + 10 * kSecond, 0.0f}, {t + 17 * kSecond, 50.0f},
                     {t + 20 * kSecond, 0.0f}, {t + 29 * kSecond, 4.0f}, {t + 30 * kSecond, 0.0f}};
    // One bucket holds every reading, so only the spike and the dip remain, with no neighbour
    // outside.
    QTest::newRow("a dip survives a bucket as wide as the range")
        << minute << t << t + 59 * kSecond << 60 * kSecond << PointList{{t + 17 * kSecond, 50.0f}, {t + 42 * kSecond, -50.0f}};
    // Three readings and two breaks in one 60 s bucket all come back: the bucket merges no break
    // away.
    QTest::newRow("every break is drawn, however wide the bucket")
        << PointList{{t, 1.0f}, gap(t + kSecond), {t + 2 * kSecond, 2.0f}, gap(t + 3 * kSecond), {t + 4 * kSecond, 3.0f}}
        << t << t + 10 * kSecond << 60 * kSecond
        << PointList{{t, 1.0f}, gap(t + kSecond), {t + 2 * kSecond, 2.0f}, gap(t + 3 * kSecond), {t + 4 * kSecond, 3.0f}};
    // The reading at t, before the range, comes along as neighbour, and the break at t + 5 s keeps
    // it apart from t + 8 s.
    QTest::newRow("a break first in the range still separates it from the point before")
        << PointList{{t, 1.0f}, gap(t + 5 * kSecond), {t + 8 * kSecond, 2.0f}, {t + 9 * kSecond, 3.0f}}
        << t + 4 * kSecond << t + 10 * kSecond << 60 * kSecond
        << PointList{{t, 1.0f}, gap(t + 5 * kSecond), {t + 8 * kSecond, 2.0f}, {t + 9 * kSecond, 3.0f}};
    // Nothing lies between 10 s and 20 s, yet the readings at t and t + 60 s are returned as
    // neighbours.
    QTest::newRow("nothing in range: the neighbours still draw the line across")
        << PointList{{t, 1.0f}, {t + 60 * kSecond, 2.0f}} << t + 10 * kSecond << t + 20 * kSecond << kSecond
        << PointList{{t, 1.0f}, {t + 60 * kSecond, 2.0f}};
}

void TestChannelHistory::reductionForDrawing()
{
    QFETCH(PointList, appended);
    QFETCH(qint64, fromMs);
    QFETCH(qint64, toMs);
    QFETCH(qint64, bucketMs);
    QFETCH(PointList, drawn);
    QCOMPARE(pointList(historyOf(appended).reduced(fromMs, toMs, bucketMs)), drawn);
}

void TestChannelHistory::readingUnderThePointer_data()
{
    QTest::addColumn<qint64>("atMs");
    QTest::addColumn<float>("value"); // NaN: none

    // NaN marks a row expecting no reading; it is told apart with isnan, since NaN never compares
    // equal.
    const float none = std::nanf("");
    QTest::newRow("before the first reading") << kStart - 1 << none;
    QTest::newRow("on a reading") << kStart << 1.0f;
    // Half a second later the earlier reading, 1, still holds.
    QTest::newRow("between two readings: the earlier") << kStart + 500 << 1.0f;
    // Past the break at 20 s and before the reading at 30 s, nothing is under the pointer.
    QTest::newRow("in a gap") << kStart + 25 * kSecond << none;
    // A day after the newest reading its value, 2, is still returned.
    QTest::newRow("after the newest reading") << kStart + kDay << 2.0f;
}

void TestChannelHistory::readingUnderThePointer()
{
    QFETCH(qint64, atMs);
    QFETCH(float, value);
    const ChannelHistory history =
        historyOf({{kStart, 1.0f}, gap(kStart + 20 * kSecond), {kStart + 30 * kSecond, 2.0f}});
    const std::optional<HistoryPoint> reading = history.readingAt(atMs);
    QCOMPARE(reading.has_value(), !std::isnan(value));
    if (reading)
        QCOMPARE(reading->value, value);
}

QTEST_APPLESS_MAIN(TestChannelHistory)
#include "tst_channel_history.moc"
