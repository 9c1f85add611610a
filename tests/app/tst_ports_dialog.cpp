// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "fake_serial_component.h"

#include "acquisition/monitor.h"
#include "app/main_window.h"
#include "app/panels/ports_dialog.h"
#include "app/panels/settings_panel.h"
#include "settings/settings_file.h"

#include "e2e/other_program_holding.h"
#include "e2e/sim_process.h"
#include "pty_instrument.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The instrument name every search asks for; fields() and saved() both pass it on.
constexpr QByteArrayView kName{"KVD7351"};
// The search takes at most 4 s; twice that leaves room for a loaded machine.
constexpr auto kSearchTimeout = 8s;
// Each simulator must have its device up within this time, or the test fails before the dialog
// opens.
constexpr auto kStartTimeout = 10s;
// Time allowed for a simulator to report that its port was opened or closed.
constexpr auto kArrivalTimeout = 2s;

// The QTRY_* macros and qWait take plain int milliseconds, so durations are turned to int here.
constexpr int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

// The dialog over a settings folder of com<N> entries only: the machine's own ports stay out.
PortsDialog::Access accessTo(const QString &folder, PortsDialog::OwnPort ownPort = {})
{
    PortsDialog::Access access;
    access.settingsFolder = folder;
    // With no stable-name folder and an empty system list, the rows come only from the com<N>
    // entries in the test's temporary folder.
    access.stableNameFolder.clear();
    access.systemPorts = [] { return QList<PortCatalog::SystemPort>{}; };
    // The own port is captured by copy; the default, empty one stands for a monitor that holds no
    // port.
    access.ownPort = [ownPort] { return ownPort; };
    return access;
}

PortsDialog::Fields fields(int portNumber, QString baudRate = QStringLiteral("9600"))
{
    // The baud rate stays text so a test can put a non-number in it, as
    // baudRateThatIsNoNumberStartsNoSearch does with "fast".
    return {std::move(baudRate), kName.toByteArray(), portNumber};
}

QString cell(const PortsDialog &dialog, int row, int column, int role = Qt::DisplayRole)
{
    return dialog.model().index(row, column).data(role).toString();
}

// What a column shows, row by row.
QStringList column(const PortsDialog &dialog, int column)
{
    QStringList texts;
    for (int row = 0; row < dialog.model().rowCount(); ++row)
        texts.append(cell(dialog, row, column));
    return texts;
}

bool isBold(const PortsDialog &dialog, int row)
{
    // A row with no font data yields a default QFont, which reads as not bold.
    return dialog.model().index(row, PortsTableModel::DeviceColumn).data(Qt::FontRole).value<QFont>().bold();
}

int rowOf(const PortsDialog &dialog, const QString &number)
{
    for (int row = 0; row < dialog.model().rowCount(); ++row) {
        if (cell(dialog, row, PortsTableModel::NumberColumn) == number)
            return row;
    }
    // -1 when no row shows that number, which callers check before using the row.
    return -1;
}

// A window named "labmon" on a scripted port; its folder is where the com<N> entries go.
struct WindowFixture
{
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;

    WindowFixture()
    {
        // The settings location is named labmon beside the temporary folder, so saved() reads
        // labmon.ini from that same folder.
        window = std::make_unique<MainWindow>(std::make_unique<FakeSerialComponent>(),
                                              SettingsLocation::beside(dir.path(), QStringLiteral("labmon")));
        window->monitor().setTicksDrivenByHand(true);
        window->show();
    }
    // Where the window's com<N> entry for a number lives: inside the fixture's temporary folder,
    // not the test's m_settings folder.
    QString entry(int number) const { return dir.filePath(QStringLiteral("com%1").arg(number)); }
    SettingsRecord saved() const
    {
        // Reads back what SAVE-CLOSE wrote, for the same instrument name, so tests can compare the
        // saved port number.
        return readSettingsFile(dir.filePath(QStringLiteral("labmon.ini")), kName.toByteArray()).record;
    }
};

} // namespace

// The ports dialog as a user meets it: the list, "Find instrument" over pseudo-terminals with
// simulated instruments behind com<N> entries, "Use", and the entry a chosen device gets when the
// settings are saved.
class TestPortsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void searchShowsEachPortAndOneClickUsesTheFoundOne_data();
    void searchShowsEachPortAndOneClickUsesTheFoundOne();
    void cancelEndsTheSearchAtOnce();
    void portThisMonitorHoldsIsNotAskedButAnswered_data();
    void portThisMonitorHoldsIsNotAskedButAnswered();
    void baudRateThatIsNoNumberStartsNoSearch();
    void listStartsOnTheFieldsPortAndEnterUsesTheChosenOne();

    void deviceWithoutNumberGetsItsEntryOnSave_data();
    void deviceWithoutNumberGetsItsEntryOnSave();
    void numberTypedOverTheChoiceMakesNoEntry();

private:
    // Entries go in the test's own temporary folder, which accessTo() hands to the dialog as its
    // settings folder.
    QString comEntry(int number) const { return m_settings->filePath(QStringLiteral("com%1").arg(number)); }

    std::unique_ptr<QTemporaryDir> m_settings;
};

void TestPortsDialog::init()
{
    // init() runs before each test function, so every test starts with an empty folder and the
    // previous one is removed with its QTemporaryDir.
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
}

void TestPortsDialog::searchShowsEachPortAndOneClickUsesTheFoundOne_data()
{
    QTest::addColumn<int>("portInField");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("summary");

    // With com1 in the field, finding com4 changes something, so the dialog offers it.
    QTest::newRow("COM field holds another port") << 1 << true << "KVD7351 found on com4: press \"Use found port\" to use it.";
    // With com4 already in the field there is nothing to switch to: no offer, and the summary says
    // so instead.
    QTest::newRow("COM field holds the found port") << 4 << false << "KVD7351 found on com4, the port in the COM field.";
}

void TestPortsDialog::searchShowsEachPortAndOneClickUsesTheFoundOne()
{
    QFETCH(int, portInField);
    QFETCH(bool, offered);
    QFETCH(QString, summary);

    // The held port first: the process that holds it is a copy of this one, which should not
    // carry the simulators' pipes along.
    PtyInstrument held;
    // Fails rather than skips where the machine has no pseudo-terminals.
    QVERIFY2(held.isValid(), "no pseudo-terminal available");
    OtherProgramHolding holder(held.device());
    QVERIFY2(holder.isHolding(), "the other program could not open its port");
    // com3 leads to the held terminal, so the dialog must list it as in use and leave it alone.
    QVERIFY(QFile::link(held.device(), comEntry(3)));

    // Three simulators behind com1, com2 and com4: one answers with another name, one never
    // answers, and one is the instrument searched for.
    SimProcess other({"--link", comEntry(1), "--name", "OTHER1"});
    SimProcess silent({"--link", comEntry(2), "--silent"});
    SimProcess right({"--link", comEntry(4)});
    for (SimProcess *sim : {&other, &silent, &right})
        QVERIFY(sim->waitForDevices(1, kStartTimeout));

    // The dialog is built only after every simulator's device exists, so the list holds all four
    // entries.
    PortsDialog dialog(accessTo(m_settings->path()), fields(portInField));
    QSignalSpy chosen(&dialog, &PortsDialog::portChosen);
    dialog.show();
    // The rows follow the entry numbers; only com3 is marked as taken before any search.
    QCOMPARE(column(dialog, PortsTableModel::NumberColumn), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(column(dialog, PortsTableModel::UseColumn), (QStringList{"no", "no", "by another program", "no"}));
    // Nothing has been found yet, so there is nothing to use.
    QVERIFY(!dialog.useFoundButton()->isEnabled());

    QTest::mouseClick(dialog.findButton(), Qt::LeftButton);
    QVERIFY(dialog.isSearching());
    QVERIFY(!dialog.findButton()->isEnabled());
    QVERIFY(dialog.cancelButton()->isEnabled());
    // Four ports, including the held com3, and the 9600 baud from fields().
    QCOMPARE(dialog.summaryLabel()->text(), QStringLiteral("Asking 4 ports for KVD7351 at 9600 baud..."));
    if (offered) {
        // The instrument answers within a fraction of a second; the silent port keeps the search
        // going for seconds more, and the user need not wait for it.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.useFoundButton()->isEnabled(), milliseconds(kSearchTimeout));
        // The offer comes before the search ends, because the silent com2 is still being waited
        // on.
        QVERIFY(dialog.isSearching());
        QCOMPARE(dialog.summaryLabel()->text(), summary + QStringLiteral(" Still asking the other ports."));
    }
    // The search ends only once the silent port has had its full time, which kSearchTimeout covers
    // twice over.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), milliseconds(kSearchTimeout));

    // com3 is reported as in use and is not opened at all, while each other port gets its own
    // outcome.
    QCOMPARE(column(dialog, PortsTableModel::SearchColumn),
             (QStringList{"answered OTHER1", "no answer", "in use by another program", "found"}));
    QCOMPARE(dialog.summaryLabel()->text(), summary);
    // The found com4, in the last row, is bold; the port that answered with another name is not.
    QCOMPARE(isBold(dialog, 3), true);
    QCOMPARE(isBold(dialog, 0), false);
    QVERIFY(dialog.findButton()->isEnabled());
    QVERIFY(!dialog.cancelButton()->isEnabled());
    // Each simulator was asked exactly once.
    for (SimProcess *sim : {&other, &silent, &right})
        QCOMPARE(sim->receivedCount("I?"), 1);
    // The held terminal received no bytes, so the search never wrote to it.
    QCOMPARE(held.take(), QByteArray()); // never opened

    // Once the search has ended, the offer still matches the row's expectation.
    QCOMPARE(dialog.useFoundButton()->isEnabled(), offered);
    if (!offered)
        return;
    QTest::mouseClick(dialog.useFoundButton(), Qt::LeftButton);
    QCOMPARE(chosen.count(), 1);
    // The signal's single argument is the choice for com4.
    QCOMPARE(chosen.constFirst().constFirst().value<PortChoice>(), (PortChoice{4, {}, "com4"}));
    QVERIFY(!dialog.isVisible());
    // Using the found port accepts and hides the dialog.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestPortsDialog::cancelEndsTheSearchAtOnce()
{
    // Two ports that never answer, so the search is still running when it is cancelled.
    SimProcess first({"--link", comEntry(1), "--silent"});
    SimProcess second({"--link", comEntry(2), "--silent"});
    QVERIFY(first.waitForDevices(1, kStartTimeout));
    QVERIFY(second.waitForDevices(1, kStartTimeout));

    PortsDialog dialog(accessTo(m_settings->path()), fields(1));
    dialog.show();
    dialog.findButton()->click();
    // Both rows show their state the moment Find is pressed, before any port answers.
    QCOMPARE(column(dialog, PortsTableModel::SearchColumn), (QStringList{"asking...", "asking..."}));
    // Waiting until both simulators see their port opened means cancel comes while the ports are
    // open; the later check that no query arrives shows it also comes before any query is sent.
    QTRY_VERIFY_WITH_TIMEOUT(first.errorOutput().contains("peer opened") && second.errorOutput().contains("peer opened"),
                             milliseconds(kArrivalTimeout));

    // By keyboard, as the dialog is meant to be used without a mouse too.
    dialog.cancelButton()->setFocus();
    QTest::keyClick(dialog.cancelButton(), Qt::Key_Space);

    // Cancel ends the search at once, within the key press, not later through the event loop.
    QVERIFY(!dialog.isSearching());
    QCOMPARE(column(dialog, PortsTableModel::SearchColumn),
             (QStringList{"not asked: search cancelled", "not asked: search cancelled"}));
    // The dialog stays open so the user can search again.
    QCOMPARE(dialog.summaryLabel()->text(), QStringLiteral("Search cancelled; every port it opened is closed again."));
    QVERIFY(dialog.findButton()->isEnabled());
    QVERIFY(dialog.findButton()->hasFocus()); // Cancel is disabled now; the next step has the focus
    QVERIFY(dialog.isVisible());
    for (SimProcess *sim : {&first, &second}) {
        // Each opened port is closed again after the cancel.
        QTRY_VERIFY_WITH_TIMEOUT(sim->errorOutput().contains("peer closed"), milliseconds(kArrivalTimeout));
    }
    // Nothing of the cancelled search comes later.
    QTest::qWait(milliseconds(PortProbe::kSettleTime + 200ms));
    QCOMPARE(first.receivedCount("I?"), 0);
    QCOMPARE(second.receivedCount("I?"), 0);
    QCOMPARE(column(dialog, PortsTableModel::SearchColumn),
             (QStringList{"not asked: search cancelled", "not asked: search cancelled"}));
}

void TestPortsDialog::portThisMonitorHoldsIsNotAskedButAnswered_data()
{
    // Whether the monitor has found an instrument on its own port, and the name it found there.
    QTest::addColumn<bool>("instrumentFound");
    QTest::addColumn<QByteArray>("nameFound");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("offered");

    // Only a found instrument with the searched-for name is offered; another name or no find yet
    // is shown but not offered.
    QTest::newRow("talking to the instrument") << true << QByteArray("KVD7351") << "found: this monitor is talking to it" << true;
    QTest::newRow("talking to another instrument")
        << true << QByteArray("OTHER1") << "this monitor found OTHER1 there" << false;
    QTest::newRow("still searching there") << false << QByteArray("KVD7351")
                                           << "this monitor has not found KVD7351 there" << false;
}

void TestPortsDialog::portThisMonitorHoldsIsNotAskedButAnswered()
{
    QFETCH(bool, instrumentFound);
    QFETCH(QByteArray, nameFound);
    QFETCH(QString, shown);
    QFETCH(bool, offered);

    // The monitor's own port is open in this process, as the monitor opens it: by its node.
    PtyInstrument instrument;
    QVERIFY2(instrument.isValid(), "no pseudo-terminal available");
    QVERIFY(QFile::link(instrument.device(), comEntry(5)));
    // The port is opened by its device node path, not by the com5 entry, so the dialog must match
    // it to the entry by the device.
    QSerialPort ownPort;
    ownPort.setPortName(instrument.device());
    QVERIFY(ownPort.open(QIODevice::ReadWrite));

    // The own port carries the device node, whether the monitor found an instrument, and the name
    // found.
    PortsDialog dialog(accessTo(m_settings->path(), {instrument.device(), instrumentFound, nameFound}), fields(1));
    dialog.show();
    // The single row is com5, marked as held by this monitor.
    QCOMPARE(column(dialog, PortsTableModel::UseColumn), QStringList{"by this monitor"});
    // The search starts by the slot directly, not by clicking Find.
    dialog.findInstrument();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isSearching(), milliseconds(kSearchTimeout));

    // The row shows what the monitor already knows instead of a probe result.
    QCOMPARE(column(dialog, PortsTableModel::SearchColumn), QStringList{shown});
    QCOMPARE(dialog.useFoundButton()->isEnabled(), offered);
    // Nothing reached the terminal: the search did not write to the port the monitor holds.
    QCOMPARE(instrument.take(), QByteArray()); // the search itself never wrote to it
}

void TestPortsDialog::baudRateThatIsNoNumberStartsNoSearch()
{
    SimProcess sim({"--link", comEntry(1)});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));

    // "fast" is not a whole number, so the search must not start.
    PortsDialog dialog(accessTo(m_settings->path()), fields(1, QStringLiteral("fast")));
    dialog.show();
    dialog.findButton()->click();
    QVERIFY(!dialog.isSearching());
    QCOMPARE(dialog.summaryLabel()->text(), QStringLiteral("The search asks at the baud rate in the Baud field, which "
                                                           "holds no whole number such as 9600."));
    // The single row's search cell stays empty, as no port was asked.
    QCOMPARE(column(dialog, PortsTableModel::SearchColumn), QStringList{QString()});
    // After the settle time, the simulator still has not seen its port opened, so the dialog never
    // opened it.
    QTest::qWait(milliseconds(PortProbe::kSettleTime));
    QVERIFY(!sim.errorOutput().contains("peer opened"));
}

void TestPortsDialog::listStartsOnTheFieldsPortAndEnterUsesTheChosenOne()
{
    // Three devices: the rows are devices, not entries.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), comEntry(1)));
    // Each entry leads to a different device node, so each gets its own row.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), comEntry(2)));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), comEntry(3)));
    PortsDialog dialog(accessTo(m_settings->path()), fields(2));
    QSignalSpy chosen(&dialog, &PortsDialog::portChosen);
    dialog.show();
    // Without an active window, focusWidget() does not report the table.
    QApplication::setActiveWindow(&dialog);
    QCOMPARE(QApplication::focusWidget(), dialog.table());
    const QModelIndexList selected = dialog.table()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    // selectedRows() returns the first column, which here shows the number; the row of com2 is
    // selected because the COM field holds 2.
    QCOMPARE(selected.constFirst().data().toString(), QStringLiteral("2"));

    QTest::keyClick(dialog.table(), Qt::Key_Down);
    // Down moves to com3 and Return uses it, with no mouse.
    QTest::keyClick(dialog.table(), Qt::Key_Return);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.constFirst().constFirst().value<PortChoice>(), (PortChoice{3, {}, "com3"}));
    QVERIFY(!dialog.isVisible());
}

void TestPortsDialog::deviceWithoutNumberGetsItsEntryOnSave_data()
{
    QTest::addColumn<QString>("inTheWay");     // what stands at com2 when SAVE-CLOSE is pressed
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("message");    // in the settings panel; "@" for the folder
    QTest::addColumn<QString>("entryTarget"); // where com2 points afterwards; empty: no link there

    // "@" becomes the test's temporary folder at run time, as in message and entryTarget.
    const QString stable = QStringLiteral("@/by-id/usb-Maker_Instrument_42-if00-port0");
    // With nothing at com2 no question is asked, so the answer is never read.
    QTest::newRow("nothing: the entry is made") << "nothing" << QMessageBox::No << true << "" << stable;
    // A link already at com2 leads to a question; Yes replaces it with the new entry.
    QTest::newRow("an entry pointing elsewhere, replaced on Yes") << "link" << QMessageBox::Yes << true << "" << stable;
    // No leaves the old link, and nothing is saved.
    QTest::newRow("an entry pointing elsewhere, kept on No")
        << "link" << QMessageBox::No << false
        << "Settings not saved: com2 still points to /dev/ttyUSB7. Choose the port again, or another number."
        << "/dev/ttyUSB7";
    // A regular file or a folder is never replaced, and no question is asked.
    QTest::newRow("a regular file is never touched")
        << "file" << QMessageBox::Yes << false << "Settings not saved: com2 is a file and is left alone." << "";
    QTest::newRow("a folder is never touched")
        << "folder" << QMessageBox::Yes << false << "Settings not saved: com2 is a folder and is left alone." << "";
}

void TestPortsDialog::deviceWithoutNumberGetsItsEntryOnSave()
{
#ifdef Q_OS_WIN
    // This test does not run on Windows.
    QSKIP("Windows numbers its ports itself");
#else
    QFETCH(QString, inTheWay);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, saved);
    QFETCH(QString, message);
    QFETCH(QString, entryTarget);

    WindowFixture f;
    const QDir folder(f.dir.path());
    // Put the real folder path where the rows wrote "@".
    message.replace(QLatin1Char('@'), folder.path());
    entryTarget.replace(QLatin1Char('@'), folder.path());
    // An adapter the system lists as dev/ttyUSB0, with a stable name, and com1 taken already.
    QVERIFY(folder.mkpath(QStringLiteral("dev")) && folder.mkpath(QStringLiteral("by-id")));
    // An empty file gives the stable name link a target that exists.
    QFile(folder.filePath(QStringLiteral("dev/ttyUSB0"))).open(QIODevice::WriteOnly);
    const QString stableName = folder.filePath(QStringLiteral("by-id/usb-Maker_Instrument_42-if00-port0"));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("dev/ttyUSB0")), stableName));
    // com1 already exists, so the panel is expected to give the new device the number 2.
    QVERIFY(QFile::link(QStringLiteral("/dev/ttyS0"), f.entry(1)));
    int asked = 0;
    QString question;
    // The question box is replaced: each call is counted, its text is kept, and the row's answer
    // is returned with no window shown.
    f.window->setEntryQuestion([&](QWidget *, const QString &text) {
        ++asked;
        question = text;
        return answer;
    });

    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    SettingsPanel &panel = f.window->settingsPanel();
    // The panel's access is copied, pointed at the temporary tree, and set back before Ports is
    // pressed, so the dialog it opens uses these settings.
    PortsDialog::Access access = panel.portAccess();
    access.stableNameFolder = folder.filePath(QStringLiteral("by-id"));
    access.systemPorts = [device = folder.filePath(QStringLiteral("dev/ttyUSB0"))] {
        // The USB ids show in the dialog as 0403:6001 and the serial number as 42.
        return QList<PortCatalog::SystemPort>{{device, QStringLiteral("Instrument"), QStringLiteral("Maker"),
                                               QStringLiteral("42"), quint16(0x0403), quint16(0x6001)}};
    };
    panel.setPortAccess(access);
    QTest::mouseClick(panel.portsButton(), Qt::LeftButton);
    PortsDialog *dialog = panel.portsDialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());

    // The device has no com entry yet, so its number cell reads "none".
    const int row = rowOf(*dialog, QStringLiteral("none"));
    QVERIFY(row >= 0);
    // The stable name column shows the link's file name, without its folder.
    QCOMPARE(cell(*dialog, row, PortsTableModel::StableNameColumn),
             QStringLiteral("usb-Maker_Instrument_42-if00-port0"));
    QCOMPARE(cell(*dialog, row, PortsTableModel::UsbIdColumn), QStringLiteral("0403:6001"));
    QCOMPARE(cell(*dialog, row, PortsTableModel::SerialNumberColumn), QStringLiteral("42"));
    dialog->table()->selectRow(row);
    QTest::mouseClick(dialog->useButton(), Qt::LeftButton);
    // The panel lets go of the dialog once it closes; QTRY_VERIFY allows for that to happen later
    // in the event loop.
    QTRY_VERIFY(!panel.portsDialog()); // closed and gone

    // The next free number after com1 goes into the field, and the message tells what saving will
    // do.
    QCOMPARE(panel.portField()->text(), QStringLiteral("2"));
    QCOMPARE(panel.messageLabel()->text(), QStringLiteral("SAVE-CLOSE makes com2 point to %1.").arg(stableName));
    // Nothing changes before SAVE-CLOSE: not the folder, not the monitor's port.
    QVERIFY(!QFileInfo::exists(f.entry(2)) && !QFileInfo(f.entry(2)).isSymLink());
    // The monitor keeps port 1 until the settings are saved.
    QCOMPARE(f.window->monitor().settings().portNumber, 1);

    // Meanwhile (another copy of the monitor in this folder, say) something takes the name.
    if (inTheWay == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("/dev/ttyUSB7"), f.entry(2)));
    else if (inTheWay == QLatin1String("file"))
        QVERIFY(QFile(f.entry(2)).open(QIODevice::WriteOnly));
    else if (inTheWay == QLatin1String("folder"))
        QVERIFY(folder.mkdir(QStringLiteral("com2")));

    // Save now meets whatever the row placed at com2 after the choice was made.
    QTest::mouseClick(panel.saveButton(), Qt::LeftButton);

    // The question comes only for a link; a file or folder is refused without asking.
    QCOMPARE(asked, inTheWay == QLatin1String("link") ? 1 : 0);
    if (asked)
        QVERIFY2(question.startsWith(QStringLiteral("com2 points to /dev/ttyUSB7.")), qPrintable(question));
    // An empty target means no link stands at com2.
    QCOMPARE(PortSystem::linkTarget(f.entry(2)), entryTarget);
    // A refused save keeps the panel open; a successful one closes it.
    QCOMPARE(panel.isVisible(), !saved);
    QCOMPARE(f.window->monitor().settings().portNumber, saved ? 2 : 1);
    // The monitor and the settings file both keep 1 unless the save went through.
    QCOMPARE(f.saved().portNumber, saved ? 2 : 1);
    // After a refusal, the message says why, and closing without saving is offered.
    if (!saved) {
        QCOMPARE(panel.messageLabel()->text(), message);
        QVERIFY(panel.closeWithoutSavingButton()->isVisible());
    }
    if (inTheWay == QLatin1String("file"))
        QVERIFY(QFileInfo(f.entry(2)).isFile() && !QFileInfo(f.entry(2)).isSymLink());
    if (inTheWay == QLatin1String("folder"))
        QVERIFY(QFileInfo(f.entry(2)).isDir());
#endif
}

void TestPortsDialog::numberTypedOverTheChoiceMakesNoEntry()
{
    WindowFixture f;
    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    SettingsPanel &panel = f.window->settingsPanel();
    // Choosing a device with number 3 queues an entry to make at save, and the message tells of
    // it.
    panel.usePort({3, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB0")});
    QVERIFY(panel.portEntryToMake());
    QVERIFY(panel.messageLabel()->isVisible());

    panel.portField()->selectAll();
    // Typing a number over the choice drops the queued entry and hides its message.
    QTest::keyClicks(panel.portField(), QStringLiteral("4"));
    QVERIFY(!panel.portEntryToMake());
    QVERIFY(!panel.messageLabel()->isVisible());
    QTest::mouseClick(panel.saveButton(), Qt::LeftButton);
    QVERIFY(!panel.isVisible());
    // Neither com3 nor com4 becomes a link; only the typed number is saved.
    QVERIFY(!QFileInfo(f.entry(3)).isSymLink());
    QVERIFY(!QFileInfo(f.entry(4)).isSymLink());
    QCOMPARE(f.saved().portNumber, 4);
}

// QTEST_MAIN builds a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestPortsDialog)
#include "tst_ports_dialog.moc"
