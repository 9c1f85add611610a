// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "fake_serial_component.h"

#include "acquisition/monitor.h"
#include "app/focus_ring.h"
#include "app/main_window.h"
#include "app/panels/channel_panel.h"
#include "app/panels/help_panel.h"
#include "app/panels/ports_dialog.h"
#include "app/panels/settings_panel.h"
#include "app/status_line.h"
#include "app/trend/trend_feature.h"
#include "app/trend/trend_opener.h"
#include "app/trend/trend_window.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A window named "labmon" on a scripted port, with the trend as the program has it.
struct WindowFixture
{
    QTemporaryDir dir;
    FakeSerialComponent *port = nullptr;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<TrendFeature> trend;

    // `companion` is what the companion file holds when the window starts.
    explicit WindowFixture(const QByteArray &companion = {})
    {
        if (!companion.isEmpty()) {
            QFile file(dir.filePath(QStringLiteral("labmon.conf")));
            if (!file.open(QIODevice::WriteOnly) || file.write(companion) != companion.size())
                qFatal("the companion file could not be written");
        }
        auto component = std::make_unique<FakeSerialComponent>();
        port = component.get();
        window = std::make_unique<MainWindow>(std::move(component),
                                              SettingsLocation::beside(dir.path(), QStringLiteral("labmon")));
        window->monitor().setTicksDrivenByHand(true);
        trend = std::make_unique<TrendFeature>(*window);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    ~WindowFixture()
    {
        trend.reset(); // before the window, whose monitor it listens to
    }

    Monitor &monitor() const { return window->monitor(); }

    // The top-level window a view shows, after opening it by keyboard where there is a key.
    QWidget *open(const QString &view)
    {
        if (view == QLatin1String("settings") || view == QLatin1String("ports")) {
            window->settingsButton()->setFocus();
            QTest::keyClick(window->settingsButton(), Qt::Key_Return);
        }
        if (view == QLatin1String("ports")) {
            SettingsPanel &panel = window->settingsPanel();
            PortsDialog::Access access = panel.portAccess();
            access.systemPorts = [] { return QList<PortCatalog::SystemPort>{}; };
            access.stableNameFolder.clear();
            panel.setPortAccess(access);
            panel.portsButton()->setFocus();
            QTest::keyClick(panel.portsButton(), Qt::Key_Space);
            QApplication::setActiveWindow(panel.portsDialog());
            return panel.portsDialog();
        }
        if (view == QLatin1String("help"))
            QTest::keyClick(window.get(), Qt::Key_F1);
        if (view == QLatin1String("alarms")) {
            monitor().search().searchTick();
            port->inject("KVD7351\r");
            // Channel 2 first: the marks still go in channel order.
            port->inject("C02=9\r");
            window->channelPanel().flush();
            port->inject("C01=41.5\r");
            window->channelPanel().flush();
        }
        if (view == QLatin1String("trend")) {
            QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
            TrendWindow *trendWindow = trend->opener().window();
            if (trendWindow)
                QApplication::setActiveWindow(trendWindow);
            return trendWindow;
        }
        return window.get();
    }
};

QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
        return QStringLiteral("button");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::EditableText:
        return QStringLiteral("text");
    case QAccessible::StaticText:
        return QStringLiteral("label");
    case QAccessible::StatusBar:
        return QStringLiteral("status bar");
    case QAccessible::Grouping:
        return QStringLiteral("group");
    case QAccessible::Table:
        return QStringLiteral("table");
    case QAccessible::SpinBox:
        return QStringLiteral("spin box");
    case QAccessible::ScrollBar:
        return QStringLiteral("scroll bar");
    case QAccessible::Window:
    case QAccessible::Dialog:
        return QStringLiteral("window");
    default:
        return QStringLiteral("role %1").arg(int(role));
    }
}

// The parts of a table are its data, not controls: a cell may well be empty.
bool isTablePart(QAccessible::Role role)
{
    return role == QAccessible::Cell || role == QAccessible::ColumnHeader || role == QAccessible::RowHeader
           || role == QAccessible::Row || role == QAccessible::Column;
}

// Walks the tree of what is shown, one line per element ("button \"Set\" - Opens the settings
// panel"), and lists the controls a user can reach that have no name.
void walk(QAccessibleInterface *element, int depth, QStringList &dump, QStringList &unnamed)
{
    if (!element || element->state().invisible)
        return;
    const QAccessible::Role role = element->role();
    if (isTablePart(role))
        return;
    const QString name = element->text(QAccessible::Name);
    const QString description = element->text(QAccessible::Description);
    QString line = QString(depth * 2, QLatin1Char(' ')) + roleName(role);
    if (!name.isEmpty())
        line += QStringLiteral(" \"%1\"").arg(name);
    if (!description.isEmpty())
        line += QStringLiteral(" - ") + description;
    if (element->state().focusable)
        line += QStringLiteral(" [focusable]");
    dump.append(line);
    const bool control = element->state().focusable || role == QAccessible::PushButton || role == QAccessible::CheckBox
                         || role == QAccessible::EditableText || role == QAccessible::SpinBox;
    if (control && name.trimmed().isEmpty())
        unnamed.append(line.trimmed());
    // A spin box's own editor is part of it; the box carries the name.
    if (role == QAccessible::SpinBox)
        return;
    for (int i = 0; i < element->childCount(); ++i)
        walk(element->child(i), depth + 1, dump, unnamed);
}

// Whether the focus ring is drawn around a control: on the window's picture, left of the
// control's middle and above its centre, just outside it.
bool ringedInPicture(QWidget *control)
{
    QWidget *window = control->window();
    const QImage picture = window->grab().toImage();
    const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
    const qreal ratio = picture.devicePixelRatio();
    auto ring = [&](QPoint at) { return picture.pixelColor((QPointF(at) * ratio).toPoint()) == FocusRing::kColour; };
    return ring({place.left() - 1, place.center().y()}) && ring({place.center().x(), place.top() - 1});
}

// The names of the widgets Tab visits from the focus, until it comes back to where it started.
// Those where the focus cannot be seen go to `hidden`: a control behind a panel, or (where the
// window draws a focus ring) one without the ring around it.
QStringList tabRound(QStringList *hidden = nullptr, bool ringed = false)
{
    QStringList names;
    QWidget *start = QApplication::focusWidget();
    QWidget *focus = start;
    for (int step = 0; focus && step < 40; ++step) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus);
        names.append(accessible ? accessible->text(QAccessible::Name) : QString());
        if (hidden && (focus->visibleRegion().isEmpty() || (ringed && !ringedInPicture(focus))))
            hidden->append(names.constLast());
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        if (focus == start)
            break;
    }
    return names;
}

} // namespace

// The window as assistive technology and a keyboard reach it: every control named, what the
// status line says, and Tab through each view in the order the eye reads it.
class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void tabFollowsTheVisualOrder_data();
    void tabFollowsTheVisualOrder();
    void statusLineIsAStatusBarThatSpeaksAtThePaint();
    void helpOpensAndClosesByKeyboard();
};

void TestAccessibility::everyControlIsNamed_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("expected"); // lines of the dump, without their indent

    const QString focusable = QStringLiteral(" [focusable]");
    QStringList window{
        "button \"Set\" - Opens the settings panel" + focusable,
        "status bar \"wait...\" - Waiting",
        "label \"Device code\" - ???",
        "button \"Hlp (help)\" - Shows the setup steps; F1 does the same" + focusable,
    };
    for (int n = 1; n <= 4; ++n) {
        window << QStringLiteral("label \"Channel %1, MyLabel%1\" - -").arg(n)
               << QStringLiteral("button \"Reset channel %1 (MyLabel%1)\"").arg(n) + focusable;
    }
    QTest::newRow("window") << "window" << window;

    QStringList settings{
        "group \"Connection\"",
        "text \"COM\" - Port number: the com<N> entry beside the settings file, else the system's port N" + focusable,
        "text \"Baud\" - Baud rate, such as 9600" + focusable,
        "text \"DevPas\" - Device password" + focusable,
        "text \"STime\" - Sample time in seconds, 0 to 32000; 0 asks once after each identification" + focusable,
        "text \"ucApp\" - Application name the instrument answers to the identify query" + focusable,
        "check box \"Record readings\" - Every reading and event goes to a file per day in the records folder" + focusable,
        "button \"Ports...\" - Every serial port of this computer, and a search for the instrument" + focusable,
        "button \"Options...\" - Where readings are published" + focusable,
        "button \"Alarms...\" - The limits of each channel and how its alarm behaves" + focusable,
        "button \"SAVE-CLOSE\" - Saves the settings, closes the panel and searches for the instrument again" + focusable,
        "button \"Hlp (help)\" - Shows the setup steps; F1 does the same" + focusable,
    };
    for (int n = 1; n <= 4; ++n)
        settings << QStringLiteral("text \"MyLabel%1\" - Label of channel %1").arg(n) + focusable;
    QTest::newRow("settings panel") << "settings" << settings;

    QTest::newRow("help") << "help"
                          << QStringList{"text \"Setup steps\"" + focusable,
                                         "button \"Close\" - Closes the help; Esc does the same" + focusable};

    QTest::newRow("ports dialog")
        << "ports"
        << QStringList{"table \"Ports\" - One row per port: its COM number, device, stable name, description, "
                       "manufacturer, serial number, USB id, who uses it, and what Find instrument learned of it"
                           + focusable,
                       "button \"Find instrument\" - Asks every port at once whether the instrument named in the ucApp "
                       "field answers, at the baud rate of the Baud field" + focusable,
                       "button \"Cancel the search\"" + focusable,
                       "check box \"Also built-in ports\" - Find instrument asks the ports on the computer itself too"
                           + focusable,
                       "button \"Use found port\" - Once exactly one port is found" + focusable,
                       "button \"Use\" - Puts the number of the chosen port in the COM field" + focusable,
                       "button \"Close\"" + focusable};

    QTest::newRow("trend") << "trend"
                           << QStringList{"check box \"Pause\" - Stops following the newest reading; press again to follow"
                                              + focusable,
                                          "scroll bar \"Scroll through time\"" + focusable};
}

void TestAccessibility::everyControlIsNamed()
{
    QFETCH(QString, view);
    QFETCH(QStringList, expected);

    WindowFixture f;
    QWidget *shown = f.open(view);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    QStringList dump;
    QStringList unnamed;
    walk(QAccessible::queryAccessibleInterface(shown), 0, dump, unnamed);
    // The dump is the review copy of what a screen reader finds.
    qInfo("%s", qPrintable(QStringLiteral("accessibility tree of the %1 view:\n").arg(view) + dump.join(QLatin1Char('\n'))));

    QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("unnamed: ") + unnamed.join(QStringLiteral("; "))));
    QStringList trimmed;
    for (const QString &line : std::as_const(dump))
        trimmed.append(line.trimmed());
    for (const QString &line : std::as_const(expected))
        QVERIFY2(trimmed.contains(line), qPrintable(QStringLiteral("missing: ") + line));
}

void TestAccessibility::tabFollowsTheVisualOrder_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("order");

    QStringList window{"Set"};
    for (int n = 1; n <= 4; ++n)
        window << QStringLiteral("Reset channel %1 (MyLabel%1)").arg(n);
    window << "Hlp (help)";
    QTest::newRow("window") << "window" << window;
    // Shown only while they are needed, the alarms' controls come last, top to bottom.
    QTest::newRow("window with alarms waiting")
        << "alarms"
        << (QStringList(window) << "Acknowledge" << "Alarm of channel 1: alarm high, not acknowledged"
                                << "Alarm of channel 2: alarm low, not acknowledged");

    QStringList settings{"COM", "Baud", "DevPas", "STime", "ucApp", "Record readings"};
    for (int n = 1; n <= 4; ++n)
        settings << QStringLiteral("MyLabel%1").arg(n);
    settings << "Ports..." << "Options..." << "Alarms..." << "SAVE-CLOSE" << "Hlp (help)";
    QTest::newRow("settings panel") << "settings" << settings;

    QTest::newRow("help") << "help" << QStringList{"Setup steps", "Close"};
    // Cancel, Use found port and Use wait for a search or a chosen port.
    QTest::newRow("ports dialog") << "ports"
                                  << QStringList{"Ports", "Find instrument", "Also built-in ports", "Close"};
}

void TestAccessibility::tabFollowsTheVisualOrder()
{
    QFETCH(QString, view);
    QFETCH(QStringList, order);

    WindowFixture f(view == QLatin1String("alarms") ? "[alarms]\n1\\high=40\n2\\low=10\n" : QByteArray());
    QWidget *shown = f.open(view);
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowActive(shown));
    if (view == QLatin1String("window") || view == QLatin1String("alarms"))
        QCOMPARE(QApplication::focusWidget(), f.window->settingsButton()); // where the eye starts
    QVERIFY(QApplication::focusWidget());

    QStringList hidden;
    // The main window rings the focus; the dialogs keep the style's own focus marks.
    QCOMPARE(tabRound(&hidden, shown == f.window.get()), order);
    QVERIFY2(hidden.isEmpty(), qPrintable(QStringLiteral("focus not seen on: ") + hidden.join(QStringLiteral(", "))));
}

void TestAccessibility::statusLineIsAStatusBarThatSpeaksAtThePaint()
{
    WindowFixture f;
    QLabel *label = f.window->findChild<QLabel *>(QStringLiteral("statusLine"));
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(label);
    QVERIFY(status);
    QCOMPARE(status->role(), QAccessible::StatusBar);
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("wait..."));
    QCOMPARE(status->text(QAccessible::Description), QStringLiteral("Waiting"));

    // A line changes the status at once; assistive technology hears of it with the paint, so that
    // a flood of lines is not a flood of announcements.
    f.monitor().search().searchTick();
    f.port->inject("KVD7351\r");
    QCOMPARE(f.window->statusLine().text(), QStringLiteral("Found: KVD7351"));
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("wait..."));
    f.window->statusLine().flush();
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Found: KVD7351"));
    QCOMPARE(status->text(QAccessible::Description), QStringLiteral("Instrument found"));

    // The colour of an alarm is said in words, with the reason behind it.
    f.port->openError = {SerialError::InvalidPortNumber, QStringLiteral("/dev/ttyS0: no such device")};
    f.port->close();
    f.monitor().reloadAndSearch();
    f.monitor().search().searchTick();
    f.window->statusLine().flush();
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Invalid Port Number!"));
    QVERIFY2(status->text(QAccessible::Description).startsWith(QStringLiteral("Alarm. ")),
             qPrintable(status->text(QAccessible::Description)));
    QVERIFY2(status->text(QAccessible::Description).contains(QStringLiteral("no such device")),
             qPrintable(status->text(QAccessible::Description)));
}

void TestAccessibility::helpOpensAndClosesByKeyboard()
{
    WindowFixture f;
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.window->settingsButton()->setFocus();
    QTest::keyClick(f.window->settingsButton(), Qt::Key_Return);
    SettingsPanel &panel = f.window->settingsPanel();
    QVERIFY(panel.isVisible());
    QCOMPARE(QApplication::focusWidget(), panel.portField());
    QTest::keyClick(panel.portField(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), panel.baudRateField());

    QTest::keyClick(panel.baudRateField(), Qt::Key_F1);
    HelpPanel &help = f.window->helpPanel();
    QVERIFY(help.isVisible());
    QVERIFY(!panel.isVisible()); // covered, so out of reach
    QCOMPARE(QApplication::focusWidget(), help.helpText());

    QTest::keyClick(help.helpText(), Qt::Key_Escape);
    QVERIFY(!help.isVisible());
    QVERIFY(panel.isVisible());
    QCOMPARE(QApplication::focusWidget(), panel.baudRateField()); // back where the user was
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
