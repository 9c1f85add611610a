// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "app/trend/trend_opener.h"
#include "app/trend/trend_window.h"
#include "history/reading_history.h"

#include <qcustomplot.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>

namespace {

// 2026-12-13 13:00:00 UTC, 14:00 in the test's time zone (Europe/Berlin).
constexpr qint64 kStart = 1'797'166'800'000;
// Every time in the tests is in milliseconds since the epoch, added to kStart; the plot's time
// axis is in seconds, so the tests divide by 1000.0 before comparing against graph keys or item
// coordinates.
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;

// Channel 2's name holds a comma and double quotes, so the CSV header must quote it and double the
// inner quotes. The colours are compared later to tell channels' shades and limit lines apart.
// TrendOpener is given this function itself, not its result.
QList<TrendChannel> fourChannels()
{
    return {{1, QStringLiteral("Flow"), QColor(255, 0, 0)},
            {2, QStringLiteral("Temp, \"inlet\""), QColor(0, 255, 255)},
            {3, QStringLiteral("Level"), QColor(255, 255, 0)},
            {4, QStringLiteral("Pressure"), QColor(0, 255, 0)}};
}

// A history with readings of channels 1 to 4 every `step` for `count` steps from kStart.
struct TrendFixture
{
    // Members are built in declaration order and destroyed in reverse, so the history exists
    // before the window that takes it and outlives it.
    ReadingHistory history{kStart};
    TrendWindow window{history, QStringLiteral("labmon"), fourChannels()};

    // Channel n's reading is placed n milliseconds after each step, so no two channels share a
    // timestamp and each gets its own CSV row. Its value is n*10 + i: with a 10 s step, i = 1 and
    // n = 2 give 21 at kStart + 10 002 ms. Values restart from n*10 on each call.
    void readEvery(qint64 step, int count, qint64 fromMs = kStart)
    {
        for (int i = 0; i < count; ++i) {
            for (int n = 1; n <= 4; ++n)
                history.append(n, fromMs + i * step + n, float(n * 10 + i));
        }
    }
    // Tests that append to the history after this call refresh again before checking, as spans and
    // fixedAndAutomaticValueRanges do.
    void showNow()
    {
        window.show();
        window.refresh();
    }
};

// Returns the first push button whose accessible name matches exactly, or nullptr; callers verify
// the result before clicking.
QPushButton *buttonNamed(const QWidget &window, const char *accessibleName)
{
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->accessibleName() == QLatin1String(accessibleName))
            return button;
    }
    return nullptr;
}

// The stretches of a graph's data between NaN values: the lines drawn.
QList<QPair<double, double>> lines(const QCPGraph *graph)
{
    // Each stretch is a (first key, last key) pair in plot seconds. A NaN closes the open stretch,
    // and the next number opens a new one: keys 1, 2, NaN, 4 give (1, 2) and (4, 4).
    QList<QPair<double, double>> stretches;
    bool open = false;
    for (auto point = graph->data()->constBegin(); point != graph->data()->constEnd(); ++point) {
        if (std::isnan(point->value)) {
            open = false;
        } else if (open) {
            stretches.last().second = point->key;
        } else {
            stretches.append({point->key, point->key});
            open = true;
        }
    }
    return stretches;
}

} // namespace

// Each test builds its own TrendFixture or TrendOpener, so no history or window carries over from
// one test to the next.
class TestTrendWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void wideCsvOfTheVisibleRange();
    void gapOverAStalePeriod();
    void portLossBreaksEveryLine();

    void spans_data();
    void spans();
    void pauseHoldsTheRangeAndResumeCatchesUp();
    void panningAndScrollingBackPause();
    void fixedAndAutomaticValueRanges();
    void hiddenChannelIsNeitherDrawnNorExported();
    void readoutUnderThePointer();
    void controlsCanBeReachedAndAreNamed();

    void dayChoiceStepsThroughTheRecordedDays();
    void aSpanOfDaysIsShownWhole();

    void openerBuildsOnceAndLoadsTheRecord();
    void openerReadsTheChosenDays();
    void recordedAlarmsAreShadedAndLimitsDashed();
};

void TestTrendWindow::init()
{
    // QtTest runs this before every test function; the C locale keeps the decimal point in 12.5
    // and 0.1 whatever the machine's locale is.
    QLocale::setDefault(QLocale::c());
}

void TestTrendWindow::wideCsvOfTheVisibleRange()
{
#ifndef Q_OS_UNIX
    // On other systems the TZ set in main does not change the local zone, so the expected +01:00
    // column only holds if the machine is already in Berlin's zone.
    if (QTimeZone::systemTimeZoneId() != "Europe/Berlin")
        QSKIP("the local times are Berlin's, and TZ sets the local time zone of a Unix process only");
#endif
    TrendFixture f;
    // Readings at 0, 10 and 20 s, then a lone channel-1 reading at 25.5 s, then three more from 30
    // s whose values start again at 10 and 20.
    f.readEvery(10 * kSecond, 3);
    f.history.append(1, kStart + 25 * kSecond + 500, 0.1f);
    f.readEvery(10 * kSecond, 3, kStart + 30 * kSecond);
    f.showNow();
    // The range runs from 10 s to 30 s plus 2 ms, so it keeps channel 2's reading at 30.002 s and
    // drops the readings at 0 s. The expected file shows that both ends are included.
    f.window.showRange(kStart + 10 * kSecond, kStart + 30 * kSecond + 2);
    // Hiding channels 3 and 4 leaves only the Flow and Temp columns.
    f.window.setChannelShown(3, false);
    f.window.setChannelShown(4, false);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.csv"));
    QString error;
    // On failure exportCsv fills `error`, which becomes the failure message.
    QVERIFY2(f.window.exportCsv(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One row per distinct timestamp, with an empty cell for the channel that has no reading at
    // that instant. The lone 0.1 row has Flow only.
    QCOMPARE(file.readAll(), QByteArray("time_utc,time_local,Flow,\"Temp, \"\"inlet\"\"\"\n"
                                        "2026-12-13T13:00:10.001Z,2026-12-13T14:00:10.001+01:00,11,\n"
                                        "2026-12-13T13:00:10.002Z,2026-12-13T14:00:10.002+01:00,,21\n"
                                        "2026-12-13T13:00:20.001Z,2026-12-13T14:00:20.001+01:00,12,\n"
                                        "2026-12-13T13:00:20.002Z,2026-12-13T14:00:20.002+01:00,,22\n"
                                        "2026-12-13T13:00:25.500Z,2026-12-13T14:00:25.500+01:00,0.1,\n"
                                        "2026-12-13T13:00:30.001Z,2026-12-13T14:00:30.001+01:00,10,\n"
                                        "2026-12-13T13:00:30.002Z,2026-12-13T14:00:30.002+01:00,,20\n"));
}

void TestTrendWindow::gapOverAStalePeriod()
{
    TrendFixture f;
    f.readEvery(8 * kSecond, 10); // until kStart + 72 s
    // The stale period starts 28 s after channel 1's last reading at 72 s, and channel 1 turns
    // fresh again 8 s before its next reading at 208 s.
    const qint64 staleMs = kStart + 100 * kSecond;
    f.history.applyEvent(staleMs, MonitorEvent::ofChannel(EventKind::Stale, 1));
    f.history.applyEvent(kStart + 200 * kSecond, MonitorEvent::ofChannel(EventKind::Fresh, 1));
    f.readEvery(8 * kSecond, 10, kStart + 208 * kSecond);
    f.showNow();

    // Channel 1 is drawn in two lines with nothing between the last reading before it went
    // stale and the first one after; channel 2, never stale, in one.
    const auto stretches = lines(f.window.graph(1));
    QCOMPARE(stretches.size(), 2);
    // The first line ends at the tenth reading: 9 steps of 8 s, plus the 1 ms offset of channel 1.
    QCOMPARE(stretches[0].second, (kStart + 72 * kSecond + 1) / 1000.0);
    QCOMPARE(stretches[1].first, (kStart + 208 * kSecond + 1) / 1000.0);
    QCOMPARE(lines(f.window.graph(2)).size(), 1);
    // The gap is no value: the automatic axis spans the readings only.
    const auto [lower, upper] = f.window.valueRange(1);
    // Both runs give channel 1 the values 10 to 19, so the bounds stay between 9 and 20 only if
    // the gap adds no value such as 0.
    QVERIFY(lower > 9.0 && upper < 20.0);
}

void TestTrendWindow::portLossBreaksEveryLine()
{
    TrendFixture f;
    f.readEvery(8 * kSecond, 5);
    // A port-wide event is not tied to a channel, yet it falls between the readings at 32 s and 80
    // s on all four graphs.
    f.history.applyEvent(kStart + 50 * kSecond, MonitorEvent::of(EventKind::PortLost));
    f.readEvery(8 * kSecond, 5, kStart + 80 * kSecond);
    f.showNow();
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(lines(f.window.graph(n)).size(), 2);
}

void TestTrendWindow::spans_data()
{
    // Each row pairs a span choice with its expected length in milliseconds.
    QTest::addColumn<TrendWindow::Span>("span");
    QTest::addColumn<qint64>("lengthMs");

    QTest::newRow("10 minutes") << TrendWindow::Span::TenMinutes << 10 * kMinute;
    QTest::newRow("1 hour") << TrendWindow::Span::OneHour << 60 * kMinute;
    QTest::newRow("8 hours") << TrendWindow::Span::EightHours << 8 * 60 * kMinute;
    QTest::newRow("24 hours") << TrendWindow::Span::Day << 24 * 60 * kMinute;
}

void TestTrendWindow::spans()
{
    QFETCH(TrendWindow::Span, span);
    QFETCH(qint64, lengthMs);
    TrendFixture f;
    // Thirty readings a minute apart: 29 minutes of data, shorter than every span but the
    // ten-minute one.
    f.readEvery(kMinute, 30);
    f.showNow();

    f.window.setSpan(span);
    // The newest reading is channel 4's last one: step 29 plus its 4 ms offset. With longer spans
    // the range starts before the first reading, so it is not clamped to the data.
    const qint64 newestMs = kStart + 29 * kMinute + 4;
    QCOMPARE(f.window.visibleRange(), std::make_pair(newestMs - lengthMs, newestMs));
    QVERIFY(f.window.isFollowing());

    // The newest reading stays at the right edge.
    f.history.append(1, newestMs + kMinute, 1.0f);
    f.window.refresh();
    QCOMPARE(f.window.visibleRange(), std::make_pair(newestMs + kMinute - lengthMs, newestMs + kMinute));
}

void TestTrendWindow::pauseHoldsTheRangeAndResumeCatchesUp()
{
    TrendFixture f;
    f.readEvery(kMinute, 30);
    f.showNow();
    // Found by its accessible name; one button both pauses and resumes.
    QPushButton *pause = buttonNamed(f.window, "Pause");
    QVERIFY(pause);
    const auto before = f.window.visibleRange();

    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(!f.window.isFollowing());
    // Readings from 40 minutes onward would move the right edge if the window still followed.
    f.readEvery(kMinute, 5, kStart + 40 * kMinute);
    f.window.refresh();
    QCOMPARE(f.window.visibleRange(), before);

    // A span chosen while paused keeps the right edge where it is.
    f.window.setSpan(TrendWindow::Span::OneHour);
    QCOMPARE(f.window.visibleRange(), std::make_pair(before.second - 60 * kMinute, before.second));

    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(f.window.isFollowing());
    // After resuming, the range ends at channel 4's last new reading (step 4 from 40 minutes, plus
    // 4 ms) and keeps the one-hour span chosen while paused.
    const qint64 newestMs = kStart + 44 * kMinute + 4;
    QCOMPARE(f.window.visibleRange(), std::make_pair(newestMs - 60 * kMinute, newestMs));
}

void TestTrendWindow::panningAndScrollingBackPause()
{
    TrendFixture f;
    f.readEvery(kMinute, 60);
    f.showNow();
    const auto [fromMs, toMs] = f.window.visibleRange();

    f.window.plot()->setFocus();
    // The Left key steps back one minute and stops following.
    QTest::keyClick(f.window.plot(), Qt::Key_Left);
    QVERIFY(!f.window.isFollowing());
    QCOMPARE(f.window.visibleRange(), std::make_pair(fromMs - kMinute, toMs - kMinute));

    // Dragging with the mouse moves the time axis only; the window takes it as looking back.
    QTest::keyClick(f.window.plot(), Qt::Key_End);
    QVERIFY(f.window.isFollowing());
    // moveRange is in plot seconds: -120.0 is two minutes back.
    f.window.plot()->xAxis->moveRange(-120.0);
    QVERIFY(!f.window.isFollowing());
    QCOMPARE(f.window.visibleRange(), std::make_pair(fromMs - 2 * kMinute, toMs - 2 * kMinute));

    // The scroll bar reaches back to the first reading.
    auto *scrollBar = f.window.findChild<QScrollBar *>();
    // Following is restored first, so the drop in isFollowing below can only come from the scroll
    // bar.
    f.window.setFollowing(true);
    scrollBar->triggerAction(QAbstractSlider::SliderToMinimum);
    QVERIFY(!f.window.isFollowing());
    // The first reading is channel 1's at kStart plus its 1 ms offset.
    QCOMPARE(f.window.visibleRange().first, kStart + 1);
}

void TestTrendWindow::fixedAndAutomaticValueRanges()
{
    TrendFixture f;
    f.readEvery(kMinute, 5); // channel 1: 10 to 14
    f.showNow();
    const auto [autoLower, autoUpper] = f.window.valueRange(1);
    // The automatic range pads a little beyond the readings, but by less than 1 on each side.
    QVERIFY(autoLower < 10.0 && autoLower > 9.0);
    QVERIFY(autoUpper > 14.0 && autoUpper < 15.0);

    f.window.setFixedRange(1, -5.0, 5.0);
    // A value far outside the fixed range must not widen it.
    f.history.append(1, kStart + 10 * kMinute, 1000.0f);
    f.window.refresh();
    QCOMPARE(f.window.valueRange(1), std::make_pair(-5.0, 5.0));
    // Channel 2 holds 20 to 22, so a bound under 30 shows that channel 1's fixed range and 1000
    // did not spread to it.
    QVERIFY(f.window.valueRange(2).second < 30.0); // the other channels keep their own

    // Going back to automatic takes in the 1000 reading at the next refresh.
    f.window.setAutoRange(1, true);
    f.window.refresh();
    QVERIFY(f.window.valueRange(1).second > 1000.0);
}

void TestTrendWindow::hiddenChannelIsNeitherDrawnNorExported()
{
    TrendFixture f;
    f.readEvery(kMinute, 3);
    f.showNow();
    f.window.setChannelShown(2, false);
    QVERIFY(!f.window.isChannelShown(2));
    // The hidden graph is not drawn, while channel 1's graph still holds data.
    QVERIFY(!f.window.graph(2)->visible());
    QVERIFY(f.window.graph(1)->data()->size() > 0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.csv"));
    QVERIFY(f.window.exportCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the header is read: the Temp column is missing, and the order of the remaining channels
    // is kept.
    QCOMPARE(file.readLine(), QByteArray("time_utc,time_local,Flow,Level,Pressure\n"));

    QVERIFY(f.window.exportPng(dir.filePath(QStringLiteral("trend.png"))));
    // The PNG has the plot widget's size, not the whole window's.
    QCOMPARE(QImage(dir.filePath(QStringLiteral("trend.png"))).size(), f.window.plot()->size());
}

void TestTrendWindow::readoutUnderThePointer()
{
    TrendFixture f;
    f.history.append(1, kStart, 12.5f);
    f.history.append(2, kStart, 3.0f);
    // Channel 2 goes stale one second after its only reading and stays stale at the readout time.
    f.history.applyEvent(kStart + kSecond, MonitorEvent::ofChannel(EventKind::Stale, 2));
    f.showNow();
    f.window.setChannelShown(4, false);
    // 14:00:02 in Berlin; the local time of the machine where TZ does not set the zone (Windows).
    const QString local = QDateTime::fromMSecsSinceEpoch(kStart + 2 * kSecond).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Flow shows its last reading and Temp a dash because it is stale. Level also shows a dash,
    // having no reading at all, and the hidden Pressure is left out. Fields are joined by three
    // spaces.
    QCOMPARE(f.window.readoutAt(kStart + 2 * kSecond), local + QStringLiteral("   Flow: 12.5   Temp, \"inlet\": -   Level: -"));
}

void TestTrendWindow::controlsCanBeReachedAndAreNamed()
{
    TrendFixture f;
    f.showNow();
    QVERIFY(f.window.windowTitle().contains(QLatin1String("Trend")));
    QVERIFY(f.window.windowTitle().contains(QLatin1String("labmon")));
    int controls = 0;
    for (QWidget *widget : f.window.findChildren<QWidget *>()) {
        // Only visible widgets that accept Tab focus count as controls.
        if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        if (qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
            continue; // the editor inside a spin box: the box carries the name
        ++controls;
        // Each control must expose a non-empty accessible name; the class name identifies the
        // failing widget.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), widget->metaObject()->className());
    }
    // The span, pause and export buttons, four controls per channel, the plot and the scroll bar.
    QCOMPARE_GE(controls, 4 + 1 + 2 + 4 * 4 + 2);
}

void TestTrendWindow::dayChoiceStepsThroughTheRecordedDays()
{
    TrendFixture f;
    // The days are given out of order; the list in the combo box is sorted newest first.
    f.window.setRecordedDays(RecordedDays({QDate(2026, 12, 13), QDate(2026, 12, 6), QDate(2026, 12, 8)}));
    f.showNow();
    // The spy starts after showNow, so it records only the choices made below.
    QSignalSpy chosen(&f.window, &TrendWindow::daysChosen);
    auto *dayChoice = f.window.findChild<QComboBox *>();
    QVERIFY(dayChoice);
    QCOMPARE(dayChoice->count(), 3);
    QVERIFY(dayChoice->itemText(0).startsWith(QLatin1String("2026-12-13"))); // newest first
    QPushButton *previous = buttonNamed(f.window, "Previous day");
    QPushButton *next = buttonNamed(f.window, "Next day");
    QVERIFY(previous && next);

    // On the newest day there is nothing newer, so Next is disabled.
    f.window.showDays(QDate(2026, 12, 13), 1);
    QVERIFY(!next->isEnabled());
    QTest::mouseClick(previous, Qt::LeftButton); // over the days without a record
    QCOMPARE(f.window.shownFirstDay(), QDate(2026, 12, 8));
    QCOMPARE(dayChoice->currentData().toDate(), QDate(2026, 12, 8));
    QTest::mouseClick(previous, Qt::LeftButton);
    QCOMPARE(f.window.shownFirstDay(), QDate(2026, 12, 6));
    // On the oldest recorded day Previous is disabled; choosing days also stops following.
    QVERIFY(!previous->isEnabled());
    QVERIFY(!f.window.isFollowing());
    // Local midnight to local midnight in the test's zone (UTC+1).
    QCOMPARE(f.window.visibleRange(),
             std::pair(QDateTime(QDate(2026, 12, 6), QTime(0, 0)).toMSecsSinceEpoch(),
                       QDateTime(QDate(2026, 12, 7), QTime(0, 0)).toMSecsSinceEpoch()));

    // By keyboard: the day choice moves with the arrow keys.
    dayChoice->setFocus();
    // The list is newest first, so Up moves to the next newer day.
    QTest::keyClick(dayChoice, Qt::Key_Up);
    QCOMPARE(f.window.shownFirstDay(), QDate(2026, 12, 8));
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(f.window.shownFirstDay(), QDate(2026, 12, 13));

    // Five emissions in order: showDays, two Previous clicks, the Up key and the Next click. Each
    // emission's first argument is the first day shown.
    const QList<QDate> days{QDate(2026, 12, 13), QDate(2026, 12, 8), QDate(2026, 12, 6), QDate(2026, 12, 8),
                            QDate(2026, 12, 13)};
    QCOMPARE(chosen.count(), days.size());
    for (qsizetype i = 0; i < days.size(); ++i)
        QCOMPARE(chosen.at(i).first().toDate(), days.at(i));

    // Following the newest reading again leaves the chosen days.
    QTest::keyClick(f.window.plot(), Qt::Key_End);
    QVERIFY(f.window.isFollowing());
    QCOMPARE(f.window.shownFirstDay(), std::nullopt);
    QCOMPARE(dayChoice->currentIndex(), -1);
}

void TestTrendWindow::aSpanOfDaysIsShownWhole()
{
    TrendFixture f;
    f.window.setRecordedDays(RecordedDays({QDate(2026, 12, 6), QDate(2026, 12, 8)}));
    f.showNow();
    QSignalSpy chosen(&f.window, &TrendWindow::daysChosen);
    // This showDays is the spy's first emission.
    f.window.showDays(QDate(2026, 12, 6), 1);
    auto *dayCount = f.window.findChild<QSpinBox *>();
    QVERIFY(dayCount);
    QCOMPARE(dayCount->accessibleName(), QStringLiteral("Number of days"));

    // Raising the day count re-emits with the same first day and the new count, and the range
    // covers three whole local days even though the middle day has no record.
    dayCount->setValue(3);

    QCOMPARE(chosen.count(), 2);
    QCOMPARE(chosen.last(), (QVariantList{QDate(2026, 12, 6), 3}));
    QCOMPARE(f.window.visibleRange(),
             std::pair(QDateTime(QDate(2026, 12, 6), QTime(0, 0)).toMSecsSinceEpoch(),
                       QDateTime(QDate(2026, 12, 9), QTime(0, 0)).toMSecsSinceEpoch()));
}

void TestTrendWindow::openerBuildsOnceAndLoadsTheRecord()
{
    QTemporaryDir dir;
    // An empty file for today; the loader below never reads it.
    const QString today = dir.filePath(QStringLiteral("2026-12-13.csv"));
    QFile(today).open(QIODevice::WriteOnly);
    ReadingHistory history(kStart);
    QWidget owner;
    // The owner widget presumably parents the window the opener builds, so the window goes with
    // the owner at the end of the test.
    TrendOpener opener(history, QStringLiteral("labmon"), fourChannels, &owner);
    // The loader ignores the path and delivers one row a minute before kStart. The days callback
    // names only today, and every other day maps to a path that does not exist.
    opener.setRecord(
        [](const QString &, const HistoryLoader::RowSink &onRow, QString *, const std::atomic_bool *) {
            onRow({kStart - kMinute, 1, {}, 7.0f, {}});
            return true;
        },
        [] { return QList<QDate>{QDate::currentDate()}; },
        [today](QDate day) { return day == QDate::currentDate() ? today : QStringLiteral("/nonexistent"); });
    // No window exists until the first open.
    QVERIFY(!opener.window());

    TrendWindow *window = opener.open();
    QVERIFY(window->isVisible());
    // QTRY polls the event loop, so the loaded row may reach the history after open returns.
    QTRY_COMPARE(history.earliestUtcMs().value_or(0), kStart - kMinute);
    // A second open returns the same window instead of building another.
    QCOMPARE(opener.open(), window);
}

void TestTrendWindow::openerReadsTheChosenDays()
{
    // A record of four days; each file holds one reading at noon of its day, of the day's number.
    QTemporaryDir dir;
    // Three days in a row and one apart from them, each an empty file named by its ISO date.
    const QList<QDate> recorded{QDate(2026, 11, 2), QDate(2026, 11, 3), QDate(2026, 11, 4), QDate(2026, 11, 20)};
    for (const QDate day : recorded)
        QVERIFY(QFile(dir.filePath(day.toString(Qt::ISODate))).open(QIODevice::WriteOnly));
    ReadingHistory history(kStart);
    QWidget owner;
    TrendOpener opener(history, QStringLiteral("labmon"), fourChannels, &owner);
    // The loader takes the day from the file name and gives one reading at local noon, whose value
    // is that day's number.
    opener.setRecord(
        [](const QString &path, const HistoryLoader::RowSink &onRow, QString *, const std::atomic_bool *) {
            const QDate day = QDate::fromString(QFileInfo(path).fileName(), Qt::ISODate);
            onRow({QDateTime(day, QTime(12, 0)).toMSecsSinceEpoch(), 1, {}, float(day.day()), {}});
            return true;
        },
        [recorded] { return recorded; }, [&dir](QDate day) { return dir.filePath(day.toString(Qt::ISODate)); });
    TrendWindow *window = opener.open();
    // Every recorded day is offered, not only the ones that will be loaded.
    QCOMPARE(window->findChild<QComboBox *>()->count(), 4);

    window->showDays(QDate(2026, 11, 2), 3);
    window->showDays(QDate(2026, 11, 3), 2); // chosen before that was read: the latest choice counts

    // Break points carry no reading, so only real values are collected.
    const auto readDays = [&history] {
        QList<float> values;
        history.channel(1).forEach([&values](const HistoryPoint &point) {
            if (!point.isBreak())
                values.append(point.value);
        });
        return values;
    };
    // Waits for the second choice's last day; day 3 must then be there as well.
    QTRY_VERIFY(readDays().contains(4.0f));
    QVERIFY(readDays().contains(3.0f));
    QVERIFY(!readDays().contains(20.0f)); // not chosen, not read
    // The range starts at local midnight of the latest choice's first day.
    QCOMPARE(window->visibleRange().first, QDateTime(QDate(2026, 11, 3), QTime(0, 0)).toMSecsSinceEpoch());
}

void TestTrendWindow::recordedAlarmsAreShadedAndLimitsDashed()
{
    // An hour of record before this run: channel 1 swings over its high limit of 40 (clearing
    // below 39.5) and channel 2 under its low limit of 5 (clearing above 5.5), with the alarm
    // events the monitor wrote then, on their channel's row.
    constexpr qint64 kRecordStart = kStart - 60 * kMinute;
    QList<RecordRow> rows;
    std::vector<std::pair<qint64, qint64>> highPeriods;
    std::vector<std::pair<qint64, qint64>> lowPeriods;
    bool highActive = false;
    bool lowActive = false;
    // 360 rows ten seconds apart cover the hour before kStart.
    for (int i = 0; i < 360; ++i) {
        const qint64 utcMs = kRecordStart + i * 10 * kSecond;
        // Flow swings between 30 and 42, and Temp between 4.5 and 10.5.
        const auto flow = float(36.0 + 6.0 * std::sin(i * 0.045));
        const auto temp = float(7.5 - 3.0 * std::cos(i * 0.03));
        rows.append({utcMs, 1, {}, flow, {}});
        rows.append({utcMs, 2, {}, temp, {}});
        // The gap between the threshold and the clearing level keeps a value near the limit from
        // toggling. The event row repeats the value on the channel's own row at the same instant.
        if (!highActive && flow > 40.0f) {
            highActive = true;
            highPeriods.push_back({utcMs, 0});
            rows.append({utcMs, 1, {}, flow, MonitorEvent::ofChannel(EventKind::AlarmHigh, 1)});
        } else if (highActive && flow < 39.5f) {
            highActive = false;
            highPeriods.back().second = utcMs;
            rows.append({utcMs, 1, {}, flow, MonitorEvent::ofChannel(EventKind::AlarmCleared, 1)});
        }
        if (!lowActive && temp < 5.0f) {
            lowActive = true;
            lowPeriods.push_back({utcMs, 0});
            rows.append({utcMs, 2, {}, temp, MonitorEvent::ofChannel(EventKind::AlarmLow, 2)});
        } else if (lowActive && temp > 5.5f) {
            lowActive = false;
            lowPeriods.back().second = utcMs;
            rows.append({utcMs, 2, {}, temp, MonitorEvent::ofChannel(EventKind::AlarmCleared, 2)});
        }
    }
    // The counts are checked here so the test does not rest on the sine arithmetic.
    QCOMPARE(highPeriods.size(), std::size_t(3)); // each must be shaded
    QCOMPARE(lowPeriods.size(), std::size_t(2));
    // Every period is closed, so each has an end to compare with a shade.
    QVERIFY(!highActive && !lowActive);

    QTemporaryDir dir;
    const QString today = dir.filePath(QStringLiteral("today.csv"));
    QVERIFY(QFile(today).open(QIODevice::WriteOnly));
    ReadingHistory history(kStart);
    QWidget owner;
    // Kept to read the channel colours that identify shades and lines.
    const QList<TrendChannel> channels = fourChannels();
    TrendOpener opener(history, QStringLiteral("labmon"), fourChannels, &owner);
    opener.setRecord(
        [&rows](const QString &, const HistoryLoader::RowSink &onRow, QString *, const std::atomic_bool *) {
            for (const RecordRow &row : std::as_const(rows))
                onRow(row);
            return true;
        },
        [] { return QList<QDate>{QDate::currentDate()}; },
        [today](QDate day) { return day == QDate::currentDate() ? today : QStringLiteral("/nonexistent"); });
    TrendWindow *window = opener.open();
    // The low limit comes before the high one: channel 1 gets only a high line at 40, and channel
    // 2 only a low line at 5.
    window->setLimits(1, std::nullopt, 40);
    window->setLimits(2, 5, std::nullopt);
    // The history is built from kStart, so it only reaches back to the record's start once the
    // rows are loaded.
    QTRY_COMPARE(history.earliestUtcMs().value_or(0), kRecordStart);
    window->showRange(kRecordStart, kStart);
    window->refresh();

    // Only visible items count, so hidden channels' items do not show up in the checks.
    const auto items = [window] {
        QList<QCPAbstractItem *> shown;
        for (int i = 0; i < window->plot()->itemCount(); ++i) {
            if (window->plot()->item(i)->visible())
                shown.append(window->plot()->item(i));
        }
        return shown;
    };
    // Brushes are compared by RGB only, since their alpha differs from the channel colour's.
    const auto shades = [&items](const QColor &colour) {
        QList<QPair<double, double>> spans;
        for (QCPAbstractItem *item : items()) {
            if (const auto *rect = qobject_cast<QCPItemRect *>(item); rect && rect->brush().color().rgb() == colour.rgb())
                spans.append({rect->topLeft->coords().x(), rect->bottomRight->coords().x()});
        }
        return spans;
    };
    const auto limitLines = [&items](const QColor &colour) {
        QList<double> heights;
        for (QCPAbstractItem *item : items()) {
            if (const auto *line = qobject_cast<QCPItemStraightLine *>(item); line && line->pen().color() == colour)
                heights.append(line->point1->coords().y());
        }
        return heights;
    };
    const QColor red = channels[0].colour;
    const QColor cyan = channels[1].colour;
    // Converts millisecond periods to plot seconds to match the shade coordinates.
    const auto keys = [](const std::vector<std::pair<qint64, qint64>> &periods) {
        QList<QPair<double, double>> spans;
        for (const auto &[fromMs, toMs] : periods)
            spans.append({double(fromMs) / 1000.0, double(toMs) / 1000.0});
        return spans;
    };
    // Each shade runs exactly from its alarm event to its clearing event.
    QCOMPARE(shades(red), keys(highPeriods));
    QCOMPARE(shades(cyan), keys(lowPeriods));
    QCOMPARE(limitLines(red), QList<double>{40.0});
    QCOMPARE(limitLines(cyan), QList<double>{5.0});
    QCOMPARE(limitLines(channels[2].colour), QList<double>{}); // no limits, no lines
    // Every visible rectangle and straight line is checked, whatever its channel.
    for (QCPAbstractItem *item : items()) {
        if (const auto *rect = qobject_cast<QCPItemRect *>(item)) {
            // Translucent, under the lines, over the whole height.
            QCOMPARE_LT(rect->brush().color().alpha(), 128);
            QCOMPARE_LT(rect->layer()->index(), window->graph(1)->layer()->index());
            QCOMPARE(rect->topLeft->coords().y(), 0.0);
            QCOMPARE(rect->bottomRight->coords().y(), 1.0);
        } else if (const auto *line = qobject_cast<QCPItemStraightLine *>(item)) {
            // Dashed and level, on its channel's own value axis.
            QCOMPARE(line->pen().style(), Qt::DashLine);
            QCOMPARE(line->point1->coords().y(), line->point2->coords().y());
            // Only channels 1 and 2 have limits, so a line that is not red belongs to channel 2.
            QCOMPARE(line->point1->valueAxis(), window->graph(line->pen().color() == red ? 1 : 2)->valueAxis());
        }
    }

    // The picture for review, of the two channels with alarms: build/tests/app/trend/trend-alarm.png.
    window->setChannelShown(3, false);
    window->setChannelShown(4, false);
    // The image is saved next to the test binary, and its path is printed.
    const QString picture = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("trend-alarm.png"));
    window->plot()->replot(); // the window's own replots wait for the event loop
    QVERIFY(window->grab().save(picture));
    qInfo("%s", qPrintable(picture));

    // Limits set anew (the Alarms dialog's OK) move the lines; a hidden channel shows neither.
    window->setLimits(1, 30, std::nullopt);
    QCOMPARE(limitLines(red), QList<double>{30.0});
    // Hiding channel 1 removes its line and shades, while channel 2's shades stay as they were.
    window->setChannelShown(1, false);
    QVERIFY(limitLines(red).isEmpty());
    QVERIFY(shades(red).isEmpty());
    QCOMPARE(shades(cyan), keys(lowPeriods));
}

int main(int argc, char **argv)
{
    // The local times of the export are this zone's.
    qputenv("TZ", "Europe/Berlin");
    QApplication app(argc, argv);
    TestTrendWindow test;
    // Passing argc and argv lets the command line choose which test functions run.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trend_window.moc"
