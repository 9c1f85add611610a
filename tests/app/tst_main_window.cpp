// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "fake_serial_component.h"

#include "acquisition/monitor.h"
#include "app/main_window.h"
#include "app/output_indicators.h"
#include "app/panels/channel_panel.h"
#include "app/panels/help_panel.h"
#include "app/panels/settings_panel.h"
#include "app/status_line.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QCheckBox>

namespace {

// A window named "labmon" in a fresh folder on a scripted port.
struct WindowFixture
{
    // A fresh folder per fixture; labmon.ini inside it is written, if at all, before the window
    // reads it.
    QTemporaryDir dir;
    // Not owning: the window owns the component after the move, so this pointer is valid only
    // while the window lives.
    FakeSerialComponent *port = nullptr;
    std::unique_ptr<MainWindow> window;

    // An empty ini writes no file at all, so the window starts on its defaults; otherwise the
    // bytes are written as given, unchecked.
    explicit WindowFixture(const QByteArray &ini = {})
    {
        if (!ini.isEmpty()) {
            QFile file(iniPath());
            if (file.open(QIODevice::WriteOnly))
                file.write(ini);
        }
        auto component = std::make_unique<FakeSerialComponent>();
        port = component.get();
        window = std::make_unique<MainWindow>(std::move(component),
                                              SettingsLocation::beside(dir.path(), QStringLiteral("labmon")));
        // The tests then drive searching and sampling by calling searchTick() and
        // sampling().tick() themselves.
        window->monitor().setTicksDrivenByHand(true);
        window->show();
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("labmon.ini")); }
    Monitor &monitor() const { return window->monitor(); }
    QLabel *statusLabel() const
    {
        // Flushing first makes the label show the latest status text before it is read.
        window->statusLine().flush();
        return window->findChild<QLabel *>(QStringLiteral("statusLine"));
    }
    QPushButton *button(const char *name) const { return window->findChild<QPushButton *>(QLatin1String(name)); }
    // One search tick, the instrument's answer, then the written search command is dropped so
    // later takeWritten() checks see only what the test itself caused.
    void find()
    {
        monitor().search().searchTick();
        port->inject("KVD7351\r");
        port->takeWritten();
    }
};

QColor background(const QWidget *widget)
{
    return widget->palette().color(QPalette::Window);
}

} // namespace

// The window as a user meets it: what it shows, what clicks and typing do, and the exit question.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUpShowsTheNameAndWaits();
    void channelsShowValuesInTheirColours();
    void veryLongLineIsKeptWholeButShownInPart();
    void longValuesShowWhole();
    void textsFromOutsideShowAsPlainText();
    void resetButtonsReachTheInstrument();
    void sampleWindowBlocksClicksButNotTheLine();
    void exitQuestion_data();
    void exitQuestion();
    void savedLabelsAppearUnderTheDisplays();
    void invalidNumbersAreRefusedAndMarked_data();
    void invalidNumbersAreRefusedAndMarked();
    void failedSaveShowsWhyInThePanelAndCanBeLeft_data();
    void failedSaveShowsWhyInThePanelAndCanBeLeft();
    void hiddenLabelTheFileCannotHoldNeverBlocksASave();
    void unusableFileStaysInViewUntilTheNextSave();
    void textFieldsRefuseWhatTheFileCannotHold();
    void passwordIsMasked();
    void helpOpensOverSettingsAndClosesBackToThem();
    void staleValuesStayDimmedAndMarked();
    void recordThatCannotBeWrittenShowsAMarkUntilItCanAgain();
    void trendIsAskedForByKeyOrDoubleClick();
    void recordCheckBoxIsSavedInTheCompanionFile();
    void alarmIsMarkedAndAcknowledgedWithOneClick();
};

void TestMainWindow::startUpShowsTheNameAndWaits()
{
    WindowFixture f;
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Ardelis: labmon"));
    QCOMPARE(f.statusLabel()->text(), QStringLiteral("wait..."));
    QCOMPARE(background(f.statusLabel()), QColor(255, 255, 192));
    QCOMPARE(f.window->deviceCodeLabel()->text(), QStringLiteral("???"));
    for (int n = 1; n <= 8; ++n) {
        QCOMPARE(f.window->channelPanel().valueDisplay(n)->text(), QStringLiteral("-"));
        QCOMPARE(f.window->channelPanel().channelFrame(n)->title(), QStringLiteral("K0%1:").arg(n));
        QCOMPARE(f.window->channelPanel().labelDisplay(n)->text(), QStringLiteral("MyLabel%1").arg(n));
        // Only channels 1 to 4 show by default; 5 to 8 exist with their frames, titles and labels
        // but stay hidden.
        QCOMPARE(f.window->channelPanel().channelFrame(n)->isVisible(), n <= 4);
    }
    QVERIFY(!f.window->settingsPanel().isVisible());
    QVERIFY(!f.window->helpPanel().isVisible());
    QCOMPARE(f.window->size(), QSize(618, 254));
}

void TestMainWindow::channelsShowValuesInTheirColours()
{
    WindowFixture f;
    f.find();
    // C06 feeds a hidden channel, and as the last line received it is what the status line shows.
    f.port->inject("C01=1\rC02=100.00\rC03=0.1\rC04=-7.5\rC06=6\r");
    f.window->channelPanel().flush();

    const QColor colours[] = {{255, 0, 0}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0}};
    // "100.00" shows as "100"; the other values keep their text.
    const QString texts[] = {"1", "100", "0.1", "-7.5"};
    ChannelPanel &channels = f.window->channelPanel();
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(channels.valueDisplay(n)->text(), texts[n - 1]);
        QCOMPARE(channels.valueDisplay(n)->palette().color(QPalette::WindowText), colours[n - 1]);
        QCOMPARE(background(channels.valueDisplay(n)), QColor(Qt::black));
    }
    QCOMPARE(channels.valueDisplay(6)->text(), QStringLiteral("6"));
    // A hidden channel still stores its value; it just is not shown.
    QVERIFY(!channels.valueDisplay(6)->isVisible());
    QCOMPARE(f.statusLabel()->text(), QStringLiteral("COM:1 Baud:9600 COM data: C06=6"));
    QCOMPARE(background(f.statusLabel()), QColor(0, 192, 0));
}

void TestMainWindow::veryLongLineIsKeptWholeButShownInPart()
{
    WindowFixture f;
    f.find();
    const QByteArray line(30000, 'x');
    f.port->inject(line + "\r");

    const QString status = f.window->statusLine().text();
    QCOMPARE(status, QStringLiteral("COM:1 Baud:9600 COM data: ") + QString::fromLatin1(line));
    // text() keeps the whole 30000-character line plus its prefix, while the label is cut to
    // kLongestShownText characters.
    QCOMPARE(f.statusLabel()->text(), status.left(StatusLine::kLongestShownText));
}

void TestMainWindow::longValuesShowWhole()
{
    WindowFixture f;
    f.find();
    f.port->inject("C01=-1234.567\rC02=12345678\rC03=-0.0001234567\rC04=5\r");
    f.window->channelPanel().flush();
    for (int n = 1; n <= 4; ++n) {
        QLabel *display = f.window->channelPanel().valueDisplay(n);
        // Each value, long ones included, must fit inside its display's contents rectangle.
        QVERIFY2(display->fontMetrics().horizontalAdvance(display->text()) <= display->contentsRect().width(),
                 qPrintable(display->text()));
    }
    QCOMPARE(f.window->channelPanel().valueDisplay(1)->text(), QStringLiteral("-1234.567"));
    // A short value keeps the full size.
    QCOMPARE(f.window->channelPanel().valueDisplay(4)->font().pointSizeF(), 20.25);
}

void TestMainWindow::textsFromOutsideShowAsPlainText()
{
    // The first line holds the port number, baud rate, password, sample time and device code; two
    // lines of four labels follow, here with markup in the device code and in label 1.
    WindowFixture f(QByteArray("1,\"9600\",\"-\",0,\"<b>KVD</b>\"\r\n\"<i>x</i>\",\"b\",\"c\",\"d\"\r\n"
                               "\"e\",\"f\",\"g\",\"h\"\r\n"));
    f.monitor().search().searchTick();
    // The instrument answers with the same marked-up code, so it counts as found.
    f.port->inject("<b>KVD</b>\r");
    QCOMPARE(f.window->deviceCodeLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(f.window->deviceCodeLabel()->text(), QStringLiteral("Ardelis: uc=<b>KVD</b>  pc=labmon"));
    QCOMPARE(f.window->channelPanel().labelDisplay(1)->textFormat(), Qt::PlainText);
    QCOMPARE(f.window->channelPanel().labelDisplay(1)->text(), QStringLiteral("<i>x</i>"));
    QCOMPARE(f.statusLabel()->textFormat(), Qt::PlainText);
}

void TestMainWindow::resetButtonsReachTheInstrument()
{
    WindowFixture f;
    f.find();
    QTest::mouseClick(f.window->channelPanel().resetButton(3), Qt::LeftButton);
    QCOMPARE(f.port->takeWritten(), QByteArray("C03=0\r"));
    // click() works on a hidden button too; channel 6 simply sends no command.
    f.window->channelPanel().resetButton(6)->click(); // hidden, and without a command
    QVERIFY(f.port->written.isEmpty());
}

void TestMainWindow::sampleWindowBlocksClicksButNotTheLine()
{
    SettingsRecord record;
    record.sampleTime = 1;
    WindowFixture f(formatSettings(record));
    f.find();

    // With a sample time of 1, the first tick sends RKA and locks input until the sample window
    // ends.
    f.monitor().sampling().tick();
    QCOMPARE(f.port->takeWritten(), QByteArray("RKA\r"));
    QVERIFY(f.window->isInputLocked());
    QCOMPARE(background(f.statusLabel()), QColor(255, 192, 192));

    // Both clicks are swallowed during the lock: nothing is written and the settings panel does
    // not open.
    QTest::mouseClick(f.window->channelPanel().resetButton(1), Qt::LeftButton);
    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    QVERIFY(f.port->written.isEmpty());
    QVERIFY(!f.window->settingsPanel().isVisible());
    // The lock blocks the user, not the port: incoming values still reach the channels.
    f.port->inject("C01=2.5\r");
    QCOMPARE(f.window->channelPanel().valueText(1), QStringLiteral("2.5"));

    // At a sample time of 1, eight more ticks end the lock here.
    for (int i = 0; i < 8; ++i)
        f.monitor().sampling().tick();
    QVERIFY(!f.window->isInputLocked());
    QCOMPARE(background(f.statusLabel()), QColor(192, 255, 192));
    QTest::mouseClick(f.window->channelPanel().resetButton(1), Qt::LeftButton);
    // written, not takeWritten(), since nothing has been written since the last take and the reset
    // must now be the only command.
    QCOMPARE(f.port->written, QByteArray("C01=0\r"));
}

void TestMainWindow::exitQuestion_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Yes") << QMessageBox::Yes << true;
    QTest::newRow("No") << QMessageBox::No << false;
    QTest::newRow("Cancel") << QMessageBox::Cancel << false;
}

void TestMainWindow::exitQuestion()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, closes);
    WindowFixture f;
    f.find();
    const QString status = f.statusLabel()->text();
    int asked = 0;
    // Replaces the message box with a callback that counts calls and gives the row's answer.
    f.window->setExitQuestion([&](QWidget *) {
        ++asked;
        return answer;
    });

    // close() returns whether the window closed; only Yes closes it and the port with it.
    QCOMPARE(f.window->close(), closes);
    QCOMPARE(asked, 1);
    QCOMPARE(f.window->isVisible(), !closes);
    QCOMPARE(f.port->isOpen(), !closes);
    // A refused close leaves the status line as it was.
    if (!closes)
        QCOMPARE(f.statusLabel()->text(), status);
}

void TestMainWindow::savedLabelsAppearUnderTheDisplays()
{
    WindowFixture f;
    f.find();
    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    SettingsPanel &panel = f.window->settingsPanel();
    QVERIFY(panel.isVisible());

    // A new port number makes the save start over: the port closes, the status goes back to
    // wait... and the fixture's port takes number 3.
    panel.portField()->setText(QStringLiteral("3"));
    panel.labelField(2)->clear();
    QTest::keyClicks(panel.labelField(2), QStringLiteral("Temp, \u00B0C"));
    QTest::mouseClick(panel.saveButton(), Qt::LeftButton);

    QVERIFY(!panel.isVisible());
    QCOMPARE(f.window->channelPanel().labelDisplay(2)->text(), QStringLiteral("Temp, \u00B0C"));
    QCOMPARE(f.statusLabel()->text(), QStringLiteral("wait..."));
    QVERIFY(!f.port->isOpen());
    QCOMPARE(f.port->portNumber(), 3);
    QFile ini(f.iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The ° sign lands in the file as the single byte 0xB0, and every label is written in quotes.
    QCOMPARE(ini.readAll(), QByteArray("3,\"9600\",\"-\",0,\"KVD7351\"\r\n"
                                       "\"MyLabel1\",\"Temp, \xB0" "C\",\"MyLabel3\",\"MyLabel4\"\r\n"
                                       "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"MyLabel8\"\r\n"));
}

void TestMainWindow::invalidNumbersAreRefusedAndMarked_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("text");
    QTest::newRow("COM 0") << "portField" << "0";
    // The rows mark edges: port 0 and 70000 are refused, sample times below 0 or above 32000 are
    // refused, and a baud rate of 0 or one past 32 bits is refused.
    QTest::newRow("COM beyond 16 bits") << "portField" << "70000";
    QTest::newRow("COM letters") << "portField" << "com1";
    QTest::newRow("COM fraction") << "portField" << "1.5";
    QTest::newRow("COM empty") << "portField" << "";
    QTest::newRow("STime negative") << "sampleTimeField" << "-1";
    QTest::newRow("STime above 32000") << "sampleTimeField" << "32001";
    QTest::newRow("STime letters") << "sampleTimeField" << "ten";
    QTest::newRow("Baud letters") << "baudRateField" << "fast";
    QTest::newRow("Baud zero") << "baudRateField" << "0";
    QTest::newRow("Baud empty") << "baudRateField" << "";
    QTest::newRow("Baud beyond 32 bits") << "baudRateField" << "99999999999";
}

void TestMainWindow::invalidNumbersAreRefusedAndMarked()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, text);
    WindowFixture f;
    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    SettingsPanel &panel = f.window->settingsPanel();
    panel.labelField(1)->setText(QStringLiteral("kept edit"));
    // Fields are found by object name, so the row names must match the panel's field names.
    QLineEdit *field = panel.findChild<QLineEdit *>(fieldName);
    QVERIFY(field);
    field->setText(text);

    QTest::mouseClick(panel.saveButton(), Qt::LeftButton);

    // A refused save keeps the panel open with every edit, including the valid one in label 1, in
    // place.
    QVERIFY(panel.isVisible());
    QCOMPARE(field->text(), text);
    QCOMPARE(panel.labelField(1)->text(), QStringLiteral("kept edit"));
    QVERIFY(!field->toolTip().isEmpty());
    QCOMPARE(f.statusLabel()->text(), QStringLiteral("Settings not saved!"));
    QCOMPARE(background(f.statusLabel()), QColor(255, 128, 128));
    // The same explanation reaches the field's tooltip, the status line's tooltip and the panel's
    // message.
    QCOMPARE(f.statusLabel()->toolTip(), field->toolTip());
    QVERIFY(panel.messageLabel()->text().contains(field->toolTip()));
    // The fixture started without a file and a refused save creates none.
    QVERIFY(!QFile::exists(f.iniPath()));
}

void TestMainWindow::failedSaveShowsWhyInThePanelAndCanBeLeft_data()
{
    QTest::addColumn<bool>("byEscape"); // else the "Close without saving" button
    QTest::newRow("Esc") << true;
    QTest::newRow("Close without saving") << false;
}

void TestMainWindow::failedSaveShowsWhyInThePanelAndCanBeLeft()
{
    QFETCH(bool, byEscape);
    SettingsRecord record;
    record.sampleTime = 3;
    WindowFixture f(formatSettings(record));
    f.find();
    // A folder where the file should be: no save can replace it.
    QVERIFY(QFile::remove(f.iniPath()));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("labmon.ini")));
    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    SettingsPanel &panel = f.window->settingsPanel();
    // Before any failed save the only way out of the panel is SAVE-CLOSE, so Esc does nothing.
    QVERIFY(!panel.closeWithoutSavingButton()->isVisible());
    QTest::keyClick(&panel, Qt::Key_Escape); // no way out but SAVE-CLOSE before a save has failed
    QVERIFY(panel.isVisible());
    panel.labelField(4)->setText(QStringLiteral("Pressure"));

    QTest::mouseClick(panel.saveButton(), Qt::LeftButton);

    // The panel covers the status line, so the reason shows in the panel itself.
    QVERIFY(panel.isVisible());
    QVERIFY(panel.messageLabel()->isVisible());
    QVERIFY2(panel.messageLabel()->text().contains(QStringLiteral("labmon.ini")), qPrintable(panel.messageLabel()->text()));
    QCOMPARE(panel.labelField(4)->text(), QStringLiteral("Pressure"));
    QCOMPARE(f.statusLabel()->text(), QStringLiteral("Settings not saved!"));
    // The unsaved label does not reach the display.
    QCOMPARE(f.window->channelPanel().labelDisplay(4)->text(), QStringLiteral("MyLabel4"));
    QVERIFY(f.port->isOpen()); // nothing started over
    // Sampling stays stopped while the panel is open after the failure and runs again only once
    // the panel is left.
    QVERIFY(!f.monitor().sampling().isRunning());
    QVERIFY(panel.closeWithoutSavingButton()->isVisible());

    // Esc works from inside a field once a save has failed, just as the new button does.
    if (byEscape)
        QTest::keyClick(panel.labelField(4), Qt::Key_Escape);
    else
        QTest::mouseClick(panel.closeWithoutSavingButton(), Qt::LeftButton);

    QVERIFY(!panel.isVisible());
    QVERIFY(f.monitor().sampling().isRunning());
    QCOMPARE(f.window->channelPanel().labelDisplay(4)->text(), QStringLiteral("MyLabel4"));
    // Opened again, the panel shows the settings in force, and no failure.
    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    // The panel is filled from the settings in force, so the unsaved "Pressure" is gone.
    QCOMPARE(panel.labelField(4)->text(), QStringLiteral("MyLabel4"));
    QVERIFY(!panel.closeWithoutSavingButton()->isVisible());
}

void TestMainWindow::hiddenLabelTheFileCannotHoldNeverBlocksASave()
{
    // An unquoted field may hold a double quote, which no quoted field can hold again.
    WindowFixture f(QByteArray("1,\"9600\",\"-\",0,\"KVD7351\"\r\nA,B,C,D\r\nE,F,G,say \"hi\"\r\n"));
    // Read from the file, label 8 keeps its quotes as given.
    QCOMPARE(f.monitor().settings().label(8), QByteArray("say \"hi\""));
    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    SettingsPanel &panel = f.window->settingsPanel();
    // The panel names the channel whose label cannot be saved as it stands before any save is
    // tried.
    QVERIFY2(panel.messageLabel()->text().contains(QStringLiteral("channels 8")), qPrintable(panel.messageLabel()->text()));

    QTest::mouseClick(panel.saveButton(), Qt::LeftButton);

    QVERIFY(!panel.isVisible());
    QFile ini(f.iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The save drops the double quotes, so say "hi" becomes say hi and the save goes through.
    QCOMPARE(ini.readAll(), QByteArray("1,\"9600\",\"-\",0,\"KVD7351\"\r\n\"A\",\"B\",\"C\",\"D\"\r\n"
                                       "\"E\",\"F\",\"G\",\"say hi\"\r\n"));
}

void TestMainWindow::unusableFileStaysInViewUntilTheNextSave()
{
    WindowFixture f(QByteArray("\xEF\xBB\xBF" "7,\"9600\",\"-\",0,\"KVD7351\"\r\n"));
    f.monitor().search().searchTick();
    // Any line first, then the device code: later status texts must not wipe out the file's
    // problem.
    f.port->inject("hello\r");
    f.port->inject("KVD7351\r");

    // Lines come and go; the reason the defaults apply stays in the tooltip.
    QCOMPARE(f.statusLabel()->text(), QStringLiteral("Found: KVD7351"));
    QVERIFY2(f.statusLabel()->toolTip().contains(QStringLiteral("line 2 is missing")),
             qPrintable(f.statusLabel()->toolTip()));
    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    SettingsPanel &panel = f.window->settingsPanel();
    QVERIFY(panel.messageLabel()->isVisible());
    QVERIFY(panel.messageLabel()->text().contains(QStringLiteral("line 2 is missing")));

    QTest::mouseClick(panel.saveButton(), Qt::LeftButton);

    QVERIFY(!panel.isVisible());
    QVERIFY(!f.statusLabel()->toolTip().contains(QStringLiteral("line 2 is missing")));
    // The save writes a new labmon.ini and keeps the unusable one as labmon.ini.bad.
    QVERIFY(QFile::exists(f.iniPath() + QLatin1String(".bad")));
}

void TestMainWindow::textFieldsRefuseWhatTheFileCannotHold()
{
    WindowFixture f;
    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    QLineEdit *label = f.window->settingsPanel().labelField(1);
    label->clear();
    QTest::keyClicks(label, QStringLiteral("a\"b"));
    // A typed double quote is dropped while the other characters stay.
    QCOMPARE(label->text(), QStringLiteral("ab"));

    // Pasted text goes through the same check, as a whole.
    for (const QString &pasted : {QStringLiteral("x\"y"), QStringLiteral("5 \u20AC"), QStringLiteral("two\nlines")}) {
        // Each paste is refused whole, not just its bad characters: the field stays "ab".
        label->selectAll();
        label->insert(pasted);
        QCOMPARE(label->text(), QStringLiteral("ab"));
    }
    label->end(false);
    // A character the file can hold, such as µ, is taken as typed.
    label->insert(QStringLiteral("\u00B5A"));
    QCOMPARE(label->text(), QStringLiteral("ab\u00B5A"));
}

void TestMainWindow::passwordIsMasked()
{
    WindowFixture f;
    QCOMPARE(f.window->settingsPanel().devicePasswordField()->echoMode(), QLineEdit::Password);
    QCOMPARE(f.window->settingsPanel().devicePasswordField()->text(), QStringLiteral("-"));
}

void TestMainWindow::helpOpensOverSettingsAndClosesBackToThem()
{
    WindowFixture f;
    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    QTest::mouseClick(f.window->helpButton(), Qt::LeftButton);
    HelpPanel &help = f.window->helpPanel();
    QVERIFY(help.isVisible());
    // The help text keeps \r\n line breaks, while the widget shows them as \n.
    QCOMPARE(help.helpText()->toPlainText(),
             QString(HelpPanel::kHelpText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(HelpPanel::kHelpText.count(QStringLiteral("\r\n")), 8);

    QTest::mouseClick(help.closeButton(), Qt::LeftButton);
    QVERIFY(!help.isVisible());
    QVERIFY(f.window->settingsPanel().isVisible());
}

void TestMainWindow::staleValuesStayDimmedAndMarked()
{
    WindowFixture f;
    f.find();
    f.port->inject("C01=12.5\rC02=3\r");
    ChannelPanel &channels = f.window->channelPanel();
    channels.flush();
    QLabel *value = channels.valueDisplay(1);
    // The mark is a label inside the value display, made when it is first wanted.
    const auto shownMark = [&channels](int channel) {
        const QLabel *mark = channels.valueDisplay(channel)->findChild<QLabel *>();
        return mark && mark->isVisible();
    };
    QVERIFY(!shownMark(1));
    const QColor fresh = value->palette().color(QPalette::WindowText);

    f.port->fail(8020); // the port goes: every value read so far turns stale

    QCOMPARE(value->text(), QStringLiteral("12.5")); // it stays on screen
    QVERIFY(shownMark(1));
    const QLabel *mark = value->findChild<QLabel *>();
    QCOMPARE(mark->text(), QStringLiteral("STALE"));
    // Stale values are dimmed: the text colour's value drops below the fresh one.
    QVERIFY(value->palette().color(QPalette::WindowText).value() < fresh.value());
    QVERIFY(value->accessibleDescription().contains(QStringLiteral("stale")));
    QCOMPARE(value->accessibleName(), QStringLiteral("Channel 1, MyLabel1"));
    QVERIFY2(channels.readingAge(1).startsWith(QStringLiteral("Last reading ")), qPrintable(channels.readingAge(1)));
    QVERIFY(channels.readingAge(1).contains(QStringLiteral("s ago")));
    // Channel 3 was never read, so it has no age and no mark.
    QCOMPARE(channels.readingAge(3), QStringLiteral("No reading yet"));
    QVERIFY(!shownMark(3)); // never read: not flagged

    f.monitor().search().searchTick();
    // A fresh reading clears channel 1's mark and colour once the device is found again.
    f.port->inject("KVD7351\rC01=13\r");
    QVERIFY(!shownMark(1));
    QCOMPARE(value->palette().color(QPalette::WindowText), fresh);
    // Channel 2's old reading stays stale after the reconnect, since no new C02 arrived.
    QVERIFY(channels.isStale(2)); // no reading of its own yet
}

void TestMainWindow::recordThatCannotBeWrittenShowsAMarkUntilItCanAgain()
{
    WindowFixture f;
    OutputIndicators &indicators = f.window->outputIndicators();
    QVERIFY(!indicators.recordMark()->isVisible());

    // The recorder's signal is emitted straight from the test to make the failure occur.
    Q_EMIT f.window->service().recorder().failingChanged(true, QStringLiteral("No space left on device"));
    f.port->inject("hello\r"); // the next line replaces the status text, not the mark

    QVERIFY(indicators.recordMark()->isVisible());
    QVERIFY(indicators.recordMark()->toolTip().contains(QStringLiteral("No space left on device")));
    Q_EMIT f.window->service().recorder().failingChanged(false, QString());
    QVERIFY(!indicators.recordMark()->isVisible());
}

void TestMainWindow::trendIsAskedForByKeyOrDoubleClick()
{
    WindowFixture f;
    QSignalSpy asked(f.window.get(), &MainWindow::trendRequested);
    f.window->activateWindow();
    // activateWindow() alone may not make the window active; waiting for it makes the Ctrl+T below
    // reach the shortcut.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get())); // shortcuts reach the active window only
    QTest::keyClick(f.window.get(), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(asked.count(), 1);
    // Double-clicking a value or a label asks for the trend just as Ctrl+T does, each once per
    // action.
    QTest::mouseDClick(f.window->channelPanel().valueDisplay(2), Qt::LeftButton);
    QCOMPARE(asked.count(), 2);
    QTest::mouseDClick(f.window->channelPanel().labelDisplay(4), Qt::LeftButton);
    QCOMPARE(asked.count(), 3);
}

void TestMainWindow::recordCheckBoxIsSavedInTheCompanionFile()
{
    WindowFixture f;
    QTest::mouseClick(f.window->settingsButton(), Qt::LeftButton);
    SettingsPanel &panel = f.window->settingsPanel();
    // Recording is on by default and its box is shown in the panel.
    QVERIFY(panel.recordCheckBox()->isChecked());
    QVERIFY(panel.recordCheckBox()->isVisible());

    panel.recordCheckBox()->setChecked(false);
    QTest::mouseClick(panel.saveButton(), Qt::LeftButton);

    QVERIFY(!panel.isVisible());
    QVERIFY(!f.window->service().recorder().isEnabled());
    QFile companion(f.dir.filePath(QStringLiteral("labmon.conf")));
    QVERIFY(companion.open(QIODevice::ReadOnly));
    // The record choice goes to the companion labmon.conf, not to labmon.ini.
    QVERIFY(companion.readAll().contains("enabled=false"));
}

void TestMainWindow::alarmIsMarkedAndAcknowledgedWithOneClick()
{
    // Built by hand rather than with WindowFixture, because labmon.conf must exist before the
    // window reads it and the fixture writes only labmon.ini.
    QTemporaryDir dir;
    {
        QFile companion(dir.filePath(QStringLiteral("labmon.conf")));
        QVERIFY(companion.open(QIODevice::WriteOnly));
        // Channel 1 alarms above 40 with a deadband of 0.5, channel 2 below 10 as a warning, and
        // channel 3's high limit "4O" has a letter in it.
        companion.write("[alarms]\n1\\high=40\n1\\deadband=0.5\n2\\low=10\n2\\priority=warning\n3\\high=4O\n");
    }
    auto component = std::make_unique<FakeSerialComponent>();
    FakeSerialComponent *port = component.get();
    MainWindow window(std::move(component), SettingsLocation::beside(dir.path(), QStringLiteral("labmon")));
    window.monitor().setTicksDrivenByHand(true);
    window.show();
    window.monitor().search().searchTick();
    port->inject("KVD7351\r");
    ChannelPanel &panel = window.channelPanel();
    QPushButton *acknowledge = window.acknowledgeButton();
    QVERIFY(!acknowledge->isVisible());
    // The limit that is no number is named where the status tells what the files could not give.
    QVERIFY2(window.statusLine().toolTip().contains(QStringLiteral("alarms/3/high ignored: \u201c4O\u201d is no number")),
             qPrintable(window.statusLine().toolTip()));

    // 41.5 is above channel 1's limit of 40 and 9 is below channel 2's limit of 10, so both alarm
    // at once.
    port->inject("C01=41.5\rC02=9\r");
    panel.flush();
    QPushButton *high = panel.alarmMark(1);
    QPushButton *low = panel.alarmMark(2);
    QVERIFY(high && high->isVisible() && low && low->isVisible());
    QCOMPARE(high->text(), QStringLiteral("HIGH"));
    QCOMPARE(low->text(), QStringLiteral("LOW"));
    QVERIFY(panel.alarmFrame(1)->isVisible());
    QCOMPARE(panel.alarmFrame(1)->palette().color(QPalette::Window), QColor(192, 0, 0));
    // Channel 2's warning priority gives its frame a different colour from channel 1's.
    QCOMPARE(panel.alarmFrame(2)->palette().color(QPalette::Window), QColor(192, 96, 0));
    QCOMPARE(panel.valueDisplay(1)->accessibleDescription(), QStringLiteral("41.5, alarm high, not acknowledged"));
    QVERIFY(acknowledge->isVisible());

    // One click on a mark acknowledges its channel: the mark stays, outlined; the other waits.
    QTest::mouseClick(high, Qt::LeftButton);
    QVERIFY(high->isVisible());
    // Acknowledged, the mark stays visible but takes a pale background in its style sheet.
    QVERIFY(high->styleSheet().contains(QStringLiteral("background: #ffffc0")));
    QCOMPARE(panel.valueDisplay(1)->accessibleDescription(), QStringLiteral("41.5, alarm high, acknowledged"));
    QVERIFY(acknowledge->isVisible());

    // Ctrl+K acknowledges the rest; then nothing waits and the button goes.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window)); // shortcuts reach the active window only
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(!acknowledge->isVisible());
    QCOMPARE(panel.valueDisplay(2)->accessibleDescription(), QStringLiteral("9, alarm low, acknowledged"));

    // Back inside by the deadband: the frame and the mark go.
    port->inject("C01=39.5\r");
    // 40 − 0.5 = 39.5, so a reading of exactly 39.5 already counts as back inside and clears the
    // alarm.
    panel.flush();
    QVERIFY(!high->isVisible());
    QVERIFY(!panel.alarmFrame(1)->isVisible());
    // With the alarm gone, the accessible description is the bare value again.
    QCOMPARE(panel.valueDisplay(1)->accessibleDescription(), QStringLiteral("39.5"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
