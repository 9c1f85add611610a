// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "fake_serial_component.h"

#include "acquisition/monitor.h"
#include "app/main_window.h"
#include "app/trend/trend_feature.h"
#include "app/trend/trend_opener.h"
#include "app/trend/trend_window.h"
#include "history/reading_history.h"

#include <qcustomplot.h>

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The trend as the program runs it: built on the main window, and gone before it.
class TestTrendFeature : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingTheWindowWithTheTrendOpenLeavesNothingOnTheHistory();
    void alarmsOfThisRunAndTheLimitsAsSetNowReachTheTrend();
};

void TestTrendFeature::closingTheWindowWithTheTrendOpenLeavesNothingOnTheHistory()
{
    QTemporaryDir dir;
    auto component = std::make_unique<FakeSerialComponent>();
    FakeSerialComponent *port = component.get();
    auto window = std::make_unique<MainWindow>(std::move(component),
                                               SettingsLocation::beside(dir.path(), QStringLiteral("labmon")));
    window->monitor().setTicksDrivenByHand(true);
    auto trend = std::make_unique<TrendFeature>(*window);
    window->show();
    window->monitor().search().searchTick();
    port->inject("KVD7351\rC01=12.5\rC02=3.25\r");

    const QPointer<TrendWindow> shown = trend->opener().open();
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    window->closeWithoutAsking();

    // In the order of main(), where the feature is declared after the window: the feature goes
    // first, and the trend window that draws its history must go with it.
    trend.reset();
    QVERIFY(!shown);
    window.reset();
}

void TestTrendFeature::alarmsOfThisRunAndTheLimitsAsSetNowReachTheTrend()
{
    QTemporaryDir dir;
    {
        QFile companion(dir.filePath(QStringLiteral("labmon.conf")));
        QVERIFY(companion.open(QIODevice::WriteOnly));
        companion.write("[alarms]\n1\\high=40\n");
    }
    auto component = std::make_unique<FakeSerialComponent>();
    FakeSerialComponent *port = component.get();
    MainWindow window(std::move(component), SettingsLocation::beside(dir.path(), QStringLiteral("labmon")));
    window.monitor().setTicksDrivenByHand(true);
    TrendFeature trend(window);
    window.show();
    window.monitor().search().searchTick();
    port->inject("KVD7351\rC01=41.5\r");
    QCOMPARE(trend.history().alarmPeriods(1).size(), std::size_t(1));

    TrendWindow *shown = trend.opener().open();
    const auto limitHeights = [shown] {
        QList<double> heights;
        for (int i = 0; i < shown->plot()->itemCount(); ++i) {
            const auto *line = qobject_cast<QCPItemStraightLine *>(shown->plot()->item(i));
            if (line && line->visible())
                heights.append(line->point1->coords().y());
        }
        return heights;
    };
    QCOMPARE(limitHeights(), QList<double>{40.0});

    // The Alarms dialog's OK saves new limits: the line follows at once.
    MonitorOptions options = window.service().options();
    options.alarms[0].high = 45.0;
    QCOMPARE(window.service().saveSettings(window.monitor().settings(), options), QString());
    QCOMPARE(limitHeights(), QList<double>{45.0});
    // The search starts again with the new settings. Back inside, the alarm clears; over the
    // limit again, it is a second period.
    window.monitor().search().searchTick();
    port->inject("KVD7351\rC01=44\rC01=46\r");
    QCOMPARE(trend.history().alarmPeriods(1).size(), std::size_t(2));
    window.closeWithoutAsking();
}

QTEST_MAIN(TestTrendFeature)
#include "tst_trend_feature.moc"
