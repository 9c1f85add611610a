// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "pty_instrument.h"

#include "acquisition/monitor.h"
#include "app/main_window.h"
#include "app/panels/channel_panel.h"
#include "app/panels/settings_panel.h"
#include "app/status_line.h"
#include "device/qt_serial_component.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Long enough for a byte to cross the terminal and the event loop in a sanitizer build.
constexpr int kArrival = 5000;

const QString kBaseName = QStringLiteral("lifemon");

} // namespace

// A whole run of the real window on a real serial port (a pseudo-terminal that the test plays the
// instrument on): start, search, sample, save, the device lost and back, exit. In the sanitizer
// build its end is the leak check of such a run.
class TestMonitorLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startSearchSampleSaveLoseAndExit();

private:
    // The instrument is at the end of com1 in the executable's folder.
    bool plugIn(const QTemporaryDir &dir, const PtyInstrument &instrument)
    {
        const QString link = dir.filePath(QStringLiteral("com1"));
        QFile::remove(link);
        return QFile::link(instrument.device(), link);
    }
};

void TestMonitorLifecycle::startSearchSampleSaveLoseAndExit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto instrument = std::make_unique<PtyInstrument>();
    QVERIFY2(instrument->isValid(), qPrintable(instrument->errorString()));
    QVERIFY(plugIn(dir, *instrument));

    auto window = std::make_unique<MainWindow>(std::make_unique<QtSerialComponent>(dir.path()),
                                               SettingsLocation::beside(dir.path(), kBaseName));
    window->monitor().setTicksDrivenByHand(true);
    int exitQuestions = 0;
    window->setExitQuestion([&](QWidget *) {
        ++exitQuestions;
        return QMessageBox::Yes;
    });
    window->show();
    Monitor &monitor = window->monitor();
    StatusLine &status = window->statusLine();
    QCOMPARE(status.text(), QStringLiteral("wait..."));

    // Search: the tick opens the port and asks; the instrument answers; a sample is requested.
    monitor.search().searchTick();
    QTRY_VERIFY_WITH_TIMEOUT(instrument->received().contains("I?\r"), kArrival);
    instrument->take();
    QVERIFY(instrument->sendAll("KVD7351\r", 1s));
    QTRY_COMPARE_WITH_TIMEOUT(status.text(), QStringLiteral("Found: KVD7351"), kArrival);
    QVERIFY(!monitor.search().isSearching());
    QTRY_VERIFY_WITH_TIMEOUT(instrument->received().contains("RKA\r"), kArrival);
    instrument->take();

    // Sample: the values arrive and are shown.
    QVERIFY(instrument->sendAll("C01=12.5\r\nC02=-3\r\n", 1s));
    QTRY_COMPARE_WITH_TIMEOUT(monitor.value(2), -3.0f, kArrival);
    QCOMPARE(monitor.value(1), 12.5f);
    window->channelPanel().flush();
    QCOMPARE(window->channelPanel().valueDisplay(1)->text(), QStringLiteral("12.5"));

    // Save: a new label; the port closes, the file is written and the search starts over.
    QTest::mouseClick(window->settingsButton(), Qt::LeftButton);
    SettingsPanel &panel = window->settingsPanel();
    panel.labelField(1)->setText(QStringLiteral("Pressure"));
    QTest::mouseClick(panel.saveButton(), Qt::LeftButton);
    QVERIFY(!panel.isVisible());
    QVERIFY(!monitor.link().isOpen());
    QCOMPARE(monitor.settings().label(1), QByteArray("Pressure"));
    QVERIFY(QFile::exists(dir.filePath(kBaseName + QStringLiteral(".ini"))));
    monitor.search().searchTick();
    QTRY_VERIFY_WITH_TIMEOUT(instrument->received().contains("I?\r"), kArrival);
    instrument->take();
    QVERIFY(instrument->sendAll("KVD7351\r", 1s));
    QTRY_COMPARE_WITH_TIMEOUT(status.text(), QStringLiteral("Found: KVD7351"), kArrival);

    // The device goes away in the middle of a line: the port closes, the alarm says why, the
    // search starts again, and what was shown stays.
    QVERIFY(instrument->sendAll("C03=1\rC01=9", 1s));
    QTRY_COMPARE_WITH_TIMEOUT(monitor.value(3), 1.0f, kArrival); // and "C01=9" waits for its end
    instrument->close();
    QTRY_COMPARE_WITH_TIMEOUT(status.text(), QStringLiteral("COM Port comm-error! 8020"), kArrival);
    QCOMPARE(status.colour(), StatusColour::Alarm);
    QVERIFY2(status.detail().contains(QStringLiteral("com1")), qPrintable(status.detail()));
    QVERIFY(!monitor.link().isOpen());
    QVERIFY(monitor.search().isSearching());
    QCOMPARE(monitor.value(1), 12.5f);
    QCOMPARE(window->channelPanel().labelDisplay(1)->text(), QStringLiteral("Pressure"));

    // It comes back on another terminal behind the same link, and is found by the next tick.
    instrument = std::make_unique<PtyInstrument>();
    QVERIFY(instrument->isValid());
    QVERIFY(plugIn(dir, *instrument));
    monitor.search().searchTick();
    QTRY_VERIFY_WITH_TIMEOUT(instrument->received().contains("I?\r"), kArrival);
    instrument->take();
    QVERIFY(instrument->sendAll("KVD7351\r", 1s));
    QTRY_COMPARE_WITH_TIMEOUT(status.text(), QStringLiteral("Found: KVD7351"), kArrival);
    QCOMPARE(monitor.value(1), 12.5f); // the line cut off by the loss never shows
    QVERIFY(instrument->sendAll("C01=4\r", 1s));
    QTRY_COMPARE_WITH_TIMEOUT(monitor.value(1), 4.0f, kArrival);

    // Exit: asked once, the port is closed.
    QVERIFY(window->close());
    QCOMPARE(exitQuestions, 1);
    QVERIFY(!monitor.link().isOpen());
    window.reset();
}

QTEST_MAIN(TestMonitorLifecycle)
#include "tst_monitor_lifecycle.moc"
