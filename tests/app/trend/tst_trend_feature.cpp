// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "fake_serial_component.h"

#include "acquisition/monitor.h"
#include "app/main_window.h"
#include "app/trend/trend_feature.h"
#include "app/trend/trend_opener.h"
#include "app/trend/trend_window.h"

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

QTEST_MAIN(TestTrendFeature)
#include "tst_trend_feature.moc"
