// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "sim_process.h"

#include "acquisition/monitor.h"
#include "app/main_window.h"
#include "app/panels/channel_panel.h"
#include "app/panels/ports_dialog.h"
#include "app/panels/settings_panel.h"
#include "app/status_line.h"
#include "device/qt_serial_component.h"
#include "settings/settings_file.h"

#include <QDate>
#include <QDateTime>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <memory>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// Generous, for a loaded machine: only a fault makes a test wait this long.
constexpr auto kStartTimeout = 10s;
constexpr auto kAnswerTimeout = 5s;
// "Find instrument" takes at most 4 s.
constexpr auto kSearchTimeout = 8s;

constexpr int kChannelCount = 8;
constexpr int kLockedTicks = 8;

constexpr int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

// The window with the production serial component, in a fresh folder whose com1 is the simulated
// instrument's pseudo-terminal: everything but the timers runs as it does for a user. The tests
// drive the search and sampling ticks; the timers never fire by themselves.
struct LiveWindow
{
    QTemporaryDir dir;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<MainWindow> window; // goes before the simulator, as a user closes it first

    QString link() const { return dir.filePath(QStringLiteral("com1")); }

    // The instrument on com1.
    bool plugIn(QStringList arguments)
    {
        sim = std::make_unique<SimProcess>(QStringList{QStringLiteral("--link"), link()} + arguments);
        return sim->waitForDevices(1, kStartTimeout);
    }

    // The window loads, with `ini` as its settings file when given.
    bool open(const QByteArray &ini = {})
    {
        if (!ini.isEmpty()) {
            QFile file(dir.filePath(QStringLiteral("labmon.ini")));
            if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
                return false;
        }
        window = std::make_unique<MainWindow>(std::make_unique<QtSerialComponent>(dir.path()),
                                              SettingsLocation::beside(dir.path(), QStringLiteral("labmon")));
        window->monitor().setTicksDrivenByHand(true);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    Monitor &monitor() const { return window->monitor(); }
    StatusLine &status() const { return window->statusLine(); }
    ChannelPanel &channels() const { return window->channelPanel(); }
    QLabel *statusLabel() const { return window->findChild<QLabel *>(QStringLiteral("statusLine")); }

    // The value texts the instrument sent for a channel, oldest first.
    QList<QByteArray> sentValues(int channel) const
    {
        const QByteArray prefix = "C0" + QByteArray::number(channel) + '=';
        QList<QByteArray> values;
        for (const SimProcess::LogLine &line : sim->conversation()) {
            if (line.direction == "->" && line.text.startsWith(prefix))
                values.append(line.text.sliced(prefix.size()));
        }
        return values;
    }

    // Empty when every channel shows the last value the instrument sent for it; otherwise the
    // first channel that does not.
    QString valueMismatch() const
    {
        for (int n = 1; n <= kChannelCount; ++n) {
            const QList<QByteArray> sent = sentValues(n);
            if (sent.isEmpty())
                return QStringLiteral("nothing sent for channel %1").arg(n);
            const QString expected = shownAs(sent.constLast());
            if (channels().valueText(n) != expected)
                return QStringLiteral("channel %1 shows \"%2\", sent %3").arg(n).arg(channels().valueText(n), expected);
        }
        return {};
    }

    // How the window shows a value the simulator sent with three decimals: no trailing zeros, the
    // user's decimal separator.
    static QString shownAs(const QByteArray &sent)
    {
        QString text = QString::fromLatin1(sent);
        while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
            text.chop(1);
        return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    }

    double shownNumber(int channel) const { return QLocale().toDouble(channels().valueText(channel)); }
};

// A settings file of defaults but for the sample time.
QByteArray settingsWithSampleTime(qint16 sampleTime)
{
    SettingsRecord record;
    record.sampleTime = sampleTime;
    return formatSettings(record);
}

} // namespace

// The window and the production serial component against the simulated instrument over a real
// pseudo-terminal. The search and sampling timers are driven by calling their tick handlers; only
// the answers travel in real time.
class TestMonitorE2e : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identifiesTheInstrumentAndShowsItsValues();
    void resetReachesTheInstrument();
    void keyboardAloneRenamesAChannelAndResetsIt();
    void newUserFindsTheInstrumentWithTheKeyboardAlone();
    void samplingLocksTheWindowWhileTheAnswersArrive();
    void lostPortIsReportedAndFoundAgain_data();
    void lostPortIsReportedAndFoundAgain();
    void wrongOrNoAnswerKeepsSearching_data();
    void wrongOrNoAnswerKeepsSearching();
    void danglingComLinkIsAnInvalidPort();
    void readingsAreRecordedAndTurnStaleWhenTheInstrumentFallsSilent();
};

void TestMonitorE2e::identifiesTheInstrumentAndShowsItsValues()
{
    LiveWindow f;
    // Answers come late enough that the identification can be seen before the values replace it.
    QVERIFY(f.plugIn({"--delay", "500"}));
    QVERIFY(f.open());
    QCOMPARE(f.status().text(), QStringLiteral("wait..."));

    f.monitor().search().searchTick();
    QCOMPARE(f.status().text(), QStringLiteral("Searching for uc code..."));
    QTRY_COMPARE_WITH_TIMEOUT(f.status().text(), QStringLiteral("Found: KVD7351"), milliseconds(kAnswerTimeout));
    QCOMPARE(f.status().colour(), StatusColour::Found);
    QCOMPARE(f.window->deviceCodeLabel()->text(), QStringLiteral("Ardelis: uc=KVD7351  pc=labmon"));
    QVERIFY(!f.monitor().search().isSearching());

    // With sample time 0 the identification itself asks for values, once.
    QTRY_COMPARE_WITH_TIMEOUT(f.valueMismatch(), QString(), milliseconds(kAnswerTimeout));
    QCOMPARE(f.sim->receivedCount("RKA"), 1);
    for (int n = 1; n <= 4; ++n)
        QVERIFY2(f.shownNumber(n) > 0.0, qPrintable(f.channels().valueText(n)));
    QCOMPARE(f.status().text(), QStringLiteral("COM:1 Baud:9600 COM data: C08=") + QString::fromLatin1(f.sentValues(8).constLast()));
    QCOMPARE(f.status().colour(), StatusColour::Found);
}

void TestMonitorE2e::resetReachesTheInstrument()
{
    // The simulated channels never come near zero by themselves, and one reading moves a channel
    // by far less than a unit.
    constexpr double kNearZero = 1.0;

    LiveWindow f;
    QVERIFY(f.plugIn({}));
    QVERIFY(f.open());
    f.monitor().search().searchTick();
    QTRY_COMPARE_WITH_TIMEOUT(f.valueMismatch(), QString(), milliseconds(kAnswerTimeout));
    const QString before = f.channels().valueText(3);
    QVERIFY(std::abs(f.shownNumber(3)) > kNearZero);

    QTest::mouseClick(f.channels().resetButton(3), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedCount("C03=0"), 1, milliseconds(kAnswerTimeout));
    QCOMPARE(f.channels().valueText(3), before); // the instrument does not answer a reset

    // The next identification asks again: channel 3 starts from zero, the others go on.
    f.monitor().search().searchTick();
    QTRY_COMPARE_WITH_TIMEOUT(f.sentValues(kChannelCount).size(), 2, milliseconds(kAnswerTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(f.valueMismatch(), QString(), milliseconds(kAnswerTimeout));
    for (int n = 1; n <= 4; ++n)
        QVERIFY2((std::abs(f.shownNumber(n)) < kNearZero) == (n == 3), qPrintable(f.channels().valueText(n)));
}

void TestMonitorE2e::keyboardAloneRenamesAChannelAndResetsIt()
{
    LiveWindow f;
    QVERIFY(f.plugIn({}));
    QVERIFY(f.open());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.monitor().search().searchTick();
    QTRY_COMPARE_WITH_TIMEOUT(f.valueMismatch(), QString(), milliseconds(kAnswerTimeout));

    // Keys go where the keyboard focus is, and the focus is told apart as a screen reader tells it.
    auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    auto tab = [&](int times) {
        for (int i = 0; i < times; ++i)
            press(Qt::Key_Tab);
    };
    auto focused = [] {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };

    QCOMPARE(focused(), QStringLiteral("Set"));
    press(Qt::Key_Return);
    QCOMPARE(focused(), QStringLiteral("COM"));
    tab(7); // Baud, DevPas, STime, ucApp, Record readings, MyLabel1, MyLabel2
    QCOMPARE(focused(), QStringLiteral("MyLabel2"));
    press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Flow"));
    tab(6); // MyLabel3, MyLabel4, Ports..., Options..., Alarms..., SAVE-CLOSE
    QCOMPARE(focused(), QStringLiteral("SAVE-CLOSE"));
    press(Qt::Key_Return);

    QCOMPARE(focused(), QStringLiteral("Set"));
    QCOMPARE(f.channels().labelDisplay(2)->text(), QStringLiteral("Flow"));
    // The save starts the search over; the instrument is found again before it is reset.
    f.monitor().search().searchTick();
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedCount("RKA"), 2, milliseconds(kAnswerTimeout));
    tab(2);
    QCOMPARE(focused(), QStringLiteral("Reset channel 2 (Flow)"));
    press(Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedCount("C02=0"), 1, milliseconds(kAnswerTimeout));
    QCOMPARE(f.sim->receivedCount("C01=0") + f.sim->receivedCount("C03=0") + f.sim->receivedCount("C04=0"), 0);
}

void TestMonitorE2e::newUserFindsTheInstrumentWithTheKeyboardAlone()
{
    // Two instruments, one of them another application, and a silent port. The monitor starts on
    // com1, where the other application answers.
    LiveWindow f;
    QVERIFY(f.plugIn({"--name", "OTHER1"}));
    SimProcess silent({"--link", f.dir.filePath(QStringLiteral("com2")), "--silent"});
    SimProcess right({"--link", f.dir.filePath(QStringLiteral("com3"))});
    QVERIFY(silent.waitForDevices(1, kStartTimeout));
    QVERIFY(right.waitForDevices(1, kStartTimeout));
    QVERIFY(f.open());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // The machine's own ports stay out of the test.
    SettingsPanel &panel = f.window->settingsPanel();
    PortsDialog::Access access = panel.portAccess();
    access.systemPorts = [] { return QList<PortCatalog::SystemPort>{}; };
    access.stableNameFolder.clear();
    panel.setPortAccess(access);
    f.monitor().search().searchTick();
    QTRY_COMPARE_WITH_TIMEOUT(f.status().text(), QStringLiteral("COM:1 Baud:9600 COM data: OTHER1"),
                              milliseconds(kAnswerTimeout));

    auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    auto tab = [&](int times) {
        for (int i = 0; i < times; ++i)
            press(Qt::Key_Tab);
    };
    auto focused = [] {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };

    press(Qt::Key_Return); // Set
    tab(10);               // the port fields, Record readings, the four labels
    QCOMPARE(focused(), QStringLiteral("Ports..."));
    press(Qt::Key_Space);
    PortsDialog *dialog = panel.portsDialog();
    QVERIFY(dialog);
    // A window manager activates a new dialog; the offscreen platform leaves that to the test.
    QApplication::setActiveWindow(dialog);
    QCOMPARE(focused(), QStringLiteral("Ports"));
    tab(1);
    QCOMPARE(focused(), QStringLiteral("Find instrument"));
    press(Qt::Key_Space);
    QCOMPARE(focused(), QStringLiteral("Cancel the search"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isSearching(), milliseconds(kSearchTimeout));

    QStringList shown;
    for (int row = 0; row < dialog->model().rowCount(); ++row)
        shown.append(dialog->model().index(row, PortsTableModel::SearchColumn).data().toString());
    QCOMPARE(shown, (QStringList{"this monitor has not found KVD7351 there", "no answer", "found"}));
    QCOMPARE(focused(), QStringLiteral("Use found port"));
    press(Qt::Key_Space);
    QTRY_VERIFY(!panel.portsDialog());
    QApplication::setActiveWindow(f.window.get()); // back from the dialog, as a window manager does

    QCOMPARE(panel.portField()->text(), QStringLiteral("3"));
    QCOMPARE(focused(), QStringLiteral("COM"));
    tab(13);
    QCOMPARE(focused(), QStringLiteral("SAVE-CLOSE"));
    press(Qt::Key_Return);
    QVERIFY(!panel.isVisible());

    f.monitor().search().searchTick();
    QTRY_COMPARE_WITH_TIMEOUT(f.window->deviceCodeLabel()->text(), QStringLiteral("Ardelis: uc=KVD7351  pc=labmon"),
                              milliseconds(kAnswerTimeout));
    QCOMPARE(f.monitor().settings().portNumber, 3);
    QTRY_COMPARE_WITH_TIMEOUT(right.receivedCount("RKA"), 1, milliseconds(kAnswerTimeout));
}

void TestMonitorE2e::samplingLocksTheWindowWhileTheAnswersArrive()
{
    LiveWindow f;
    QVERIFY(f.plugIn({}));
    QVERIFY(f.open(settingsWithSampleTime(1)));
    QVERIFY(f.monitor().sampling().isRunning()); // the settings started the count
    f.monitor().sampling().stop();               // this test steps it

    f.monitor().search().searchTick();
    QTRY_COMPARE_WITH_TIMEOUT(f.status().colour(), StatusColour::Found, milliseconds(kAnswerTimeout));
    QVERIFY(f.monitor().sampling().isRunning()); // the identification started it again
    f.monitor().sampling().stop();

    for (int tick = 0; tick <= 1 + kLockedTicks && !f.window->isInputLocked(); ++tick)
        f.monitor().sampling().tick();
    QVERIFY(f.window->isInputLocked());
    QCOMPARE(f.status().text(), QStringLiteral("STime:1 STimer:0"));
    QCOMPARE(f.status().colour(), StatusColour::Sampling);
    QTRY_COMPARE_WITH_TIMEOUT(f.valueMismatch(), QString(), milliseconds(kAnswerTimeout));
    QVERIFY(f.window->isInputLocked());
    QTest::mouseClick(f.channels().resetButton(2), Qt::LeftButton);

    for (int tick = 1; tick < kLockedTicks; ++tick)
        f.monitor().sampling().tick();
    QVERIFY(f.window->isInputLocked());
    f.monitor().sampling().tick();
    QVERIFY(!f.window->isInputLocked());
    QCOMPARE(f.status().colour(), StatusColour::Ready);

    QTest::mouseClick(f.channels().resetButton(4), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedCount("C04=0"), 1, milliseconds(kAnswerTimeout));
    // A click that had got through the lock would have been written, and read, before this one.
    QCOMPARE(f.sim->receivedCount("C02=0"), 0);
    // The one request of the cycle; with a sample time the identification asks for nothing.
    QCOMPARE(f.sim->receivedCount("RKA"), 1);
}

void TestMonitorE2e::lostPortIsReportedAndFoundAgain_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("replaced"); // another simulator takes over the link, then the first one ends

    QTest::newRow("cable pulled and plugged in again")
        << QStringList{"--unplug-after", "1.5", "--replug-after", "1.5"} << false;
    QTest::newRow("instrument replaced") << QStringList{} << true;
}

void TestMonitorE2e::lostPortIsReportedAndFoundAgain()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, replaced);

    LiveWindow f;
    QVERIFY(f.plugIn(arguments));
    QVERIFY(f.open());
    f.monitor().search().searchTick();
    QTRY_COMPARE_WITH_TIMEOUT(f.status().colour(), StatusColour::Found, milliseconds(kAnswerTimeout));
    QVERIFY(!f.monitor().search().isSearching());

    if (replaced) {
        const std::unique_ptr<SimProcess> old = std::move(f.sim);
        QVERIFY(f.plugIn({}));
        QVERIFY(old->terminate(kStartTimeout));
    }
    const QRegularExpression commError(QStringLiteral("^COM Port comm-error! \\d+$"));
    QTRY_VERIFY2_WITH_TIMEOUT(commError.match(f.status().text()).hasMatch(), qPrintable(f.status().text()),
                              milliseconds(kStartTimeout));
    QCOMPARE(f.status().colour(), StatusColour::Alarm);
    f.status().flush();
    QCOMPARE(f.statusLabel()->palette().color(QPalette::Window), QColor(255, 128, 128));
    // Hovering over the status line tells which device went away.
    QVERIFY2(f.statusLabel()->toolTip().contains(f.link()), qPrintable(f.statusLabel()->toolTip()));
    QVERIFY(f.monitor().search().isSearching());

    if (!replaced) {
        // While unplugged, com1 leads nowhere; the port number must not fall to another device.
        f.monitor().search().searchTick();
        QCOMPARE(f.status().text(), QStringLiteral("Invalid Port Number!"));
        QVERIFY(f.sim->waitForDevices(2, kStartTimeout));
    }
    f.monitor().search().searchTick();
    QTRY_COMPARE_WITH_TIMEOUT(f.status().colour(), StatusColour::Found, milliseconds(kAnswerTimeout));
    QVERIFY(!f.monitor().search().isSearching());
    QTRY_COMPARE_WITH_TIMEOUT(f.valueMismatch(), QString(), milliseconds(kAnswerTimeout));
}

void TestMonitorE2e::wrongOrNoAnswerKeepsSearching_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("answer"); // empty: none

    QTest::newRow("another application") << QStringList{"--name", "OTHER"} << QStringLiteral("OTHER");
    QTest::newRow("the name in small letters") << QStringList{"--lowercase"} << QStringLiteral("kvd7351");
    QTest::newRow("no answer") << QStringList{"--silent"} << QString();
}

void TestMonitorE2e::wrongOrNoAnswerKeepsSearching()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, answer);

    LiveWindow f;
    QVERIFY(f.plugIn(arguments));
    QVERIFY(f.open());
    f.monitor().search().searchTick();
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedCount("I?"), 1, milliseconds(kAnswerTimeout));

    if (answer.isEmpty()) {
        QVERIFY(f.monitor().search().isAwaitingResponse());
        // Five seconds of silence are two more search ticks; driven here instead of waited for.
        f.monitor().search().searchTick();
        f.monitor().search().searchTick();
        QCOMPARE(f.status().text(), QStringLiteral("No response!"));
        QCOMPARE(f.status().colour(), StatusColour::Alarm);
        QVERIFY2(f.status().detail().contains(QLatin1String("KVD7351")), qPrintable(f.status().detail()));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(f.status().text(), QStringLiteral("COM:1 Baud:9600 COM data: ") + answer,
                                  milliseconds(kAnswerTimeout));
        QCOMPARE(f.status().colour(), StatusColour::Wait);
        QVERIFY(!f.monitor().search().isAwaitingResponse()); // a line is an answer, if not the one sought
    }
    QVERIFY(f.monitor().search().isSearching());
    QCOMPARE(f.window->deviceCodeLabel()->text(), QStringLiteral("???"));
    QCOMPARE(f.sim->receivedCount("RKA"), 0);
}

void TestMonitorE2e::danglingComLinkIsAnInvalidPort()
{
    LiveWindow f;
    QVERIFY(QFile::link(f.dir.filePath(QStringLiteral("unplugged-adapter")), f.link()));
    QVERIFY(f.open());

    f.monitor().search().searchTick();
    QCOMPARE(f.status().text(), QStringLiteral("Invalid Port Number!"));
    QCOMPARE(f.status().colour(), StatusColour::Alarm);
    QVERIFY2(f.status().detail().contains(f.link() + QLatin1String(" -> ")), qPrintable(f.status().detail()));
    QVERIFY(f.monitor().search().isSearching());
}

void TestMonitorE2e::readingsAreRecordedAndTurnStaleWhenTheInstrumentFallsSilent()
{
    LiveWindow f;
    QVERIFY(f.plugIn({}));
    QVERIFY(f.open(settingsWithSampleTime(1)));
    // The age of a value is measured on a clock the test moves; the stamps stay real.
    qint64 steadyMs = 0;
    f.monitor().setClock({[] { return QDateTime::currentMSecsSinceEpoch(); }, [&steadyMs] { return steadyMs; }});
    f.monitor().search().searchTick();
    QTRY_COMPARE_WITH_TIMEOUT(f.status().text(), QStringLiteral("Found: KVD7351"), milliseconds(kAnswerTimeout));
    for (int tick = 0; tick < 2; ++tick) // a sample time of 1: the request goes out on the second tick
        f.monitor().sampling().tick();
    QTRY_COMPARE_WITH_TIMEOUT(f.valueMismatch(), QString(), milliseconds(kAnswerTimeout));

    // Every reading is in the day's record within a fraction of a second, under its label.
    const QString record = f.dir.filePath(QStringLiteral("labmon-records/") + QDate::currentDate().toString(Qt::ISODate)
                                          + QLatin1String(".csv"));
    auto recorded = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The simulator sends three decimals; the record keeps the shortest text of the same number.
    QByteArray lastValue = f.sentValues(8).constLast();
    while (lastValue.contains('.') && (lastValue.endsWith('0') || lastValue.endsWith('.')))
        lastValue.chop(1);
    QTRY_VERIFY2_WITH_TIMEOUT(recorded().contains(",8,MyLabel8," + lastValue + ",\n"), recorded().constData(),
                              milliseconds(kAnswerTimeout));
    QVERIFY2(recorded().contains(",,,found KVD7351\n"), recorded().constData());

    // The instrument falls silent (stopped, its port still open): two sampling cycles of 9 s later
    // every value read is stale, on screen and in the record.
    ::kill(pid_t(f.sim->processId()), SIGSTOP);
    const auto resume = qScopeGuard([&] { ::kill(pid_t(f.sim->processId()), SIGCONT); });
    for (int second = 1; second <= 2 * (1 + kLockedTicks); ++second) {
        steadyMs += 1000;
        f.monitor().freshness().tick();
        QVERIFY(!f.channels().isStale(1));
    }
    steadyMs += 1000;
    f.monitor().freshness().tick();
    for (int n = 1; n <= kChannelCount; ++n)
        QVERIFY2(f.channels().isStale(n), qPrintable(QString::number(n)));
    QTRY_VERIFY2_WITH_TIMEOUT(recorded().contains(",1,MyLabel1,,stale\n"), recorded().right(400).constData(),
                              milliseconds(kAnswerTimeout));
}

QTEST_MAIN(TestMonitorE2e)

#include "tst_monitor_e2e.moc"
