// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "main_window.h"

#include "focus_ring.h"
#include "input_lock.h"
#include "look.h"
#include "output_indicators.h"
#include "status_line.h"
#include "twips.h"
#include "panels/channel_panel.h"
#include "panels/help_panel.h"
#include "panels/settings_panel.h"

#include "acquisition/monitor.h"
#include "device/port_catalog.h"
#include "device/serial_component.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QShortcut>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The client area is given in twips and turned into pixels by integer division, so any remainder
// is dropped; setFixedSize then keeps the window at exactly this size.
constexpr QSize kClientSize{9270 / kTwipsPerPixel, 3810 / kTwipsPerPixel};

// Every control is placed by absolute geometry rather than a layout, so its place and font are set
// here once and never recomputed.
QPushButton *makeButton(const QString &caption, const QString &objectName, const QRect &place, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setGeometry(place);
    button->setFont(Look::font(Look::Face::SansSerif, 9.75, true));
    button->setAutoDefault(true); // Enter presses it as Space does; the caption stays as it is
    return button;
}

} // namespace

// Widgets are created in a set order because later siblings stack above earlier ones: the
// Acknowledge button, made after the channel panel, lies over its caption row. The service is
// built only after every widget exists, since it is handed the window as its view and may call
// back into it at once.
MainWindow::MainWindow(std::unique_ptr<SerialComponent> component, const SettingsLocation &location,
                       MonitorService::Overrides overrides, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setFixedSize(kClientSize);
    Look::paint(this, Look::kBlack);

    m_settingsButton = makeButton(QStringLiteral("Set"), QStringLiteral("settingsButton"), twipsRect(105, 105, 540, 360), this);
    m_settingsButton->setAccessibleDescription(QStringLiteral("Opens the settings panel"));
    Look::paint(m_settingsButton, Look::kMagenta, Look::kBlack);

    m_statusLabel = new QLabel(QStringLiteral("--"), this);
    m_statusLabel->setObjectName(QStringLiteral("statusLine"));
    m_statusLabel->setGeometry(twipsRect(735, 105, 8430, 360));
    m_statusLabel->setFrameShape(QFrame::Box);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setFont(Look::font(Look::Face::Arial, 9.75));
    // The status line takes the application's button colours rather than the window's black.
    Look::paint(m_statusLabel, QApplication::palette().color(QPalette::Button),
                QApplication::palette().color(QPalette::ButtonText));
    // StatusLine drives the label's text, colour, detail and standing note; nothing reaches the
    // label until flush.
    m_statusLine = new StatusLine(m_statusLabel, this);

    m_channelPanel = new ChannelPanel(this);
    m_channelPanel->setGeometry(twipsRect(105, 630, 9045, 2535));

    m_helpButton = makeButton(QStringLiteral("Hlp"), QStringLiteral("helpButton"), twipsRect(105, 3255, 540, 330), this);
    m_helpButton->setAccessibleName(QStringLiteral("Hlp (help)"));
    m_helpButton->setAccessibleDescription(QStringLiteral("Shows the setup steps; F1 does the same"));
    Look::paint(m_helpButton, Look::kInactiveTitle, Look::kBlack);

    m_deviceCodeLabel = new QLabel(QStringLiteral("???"), this);
    m_deviceCodeLabel->setObjectName(QStringLiteral("deviceCode"));
    m_deviceCodeLabel->setGeometry(twipsRect(735, 3255, 8415, 330));
    m_deviceCodeLabel->setFrameShape(QFrame::Box);
    m_deviceCodeLabel->setTextFormat(Qt::PlainText); // the instrument's name as it sent it, never markup
    m_deviceCodeLabel->setAlignment(Qt::AlignCenter);
    m_deviceCodeLabel->setFont(Look::font(Look::Face::SansSerif, 9.75));
    m_deviceCodeLabel->setAccessibleName(QStringLiteral("Device code"));
    // The accessible description follows the shown text; setDeviceCode keeps the two in step.
    m_deviceCodeLabel->setAccessibleDescription(m_deviceCodeLabel->text());
    Look::paint(m_deviceCodeLabel, Look::kBlack, Look::kYellow);

    // setInputEnabled switches this lock, so values stay readable while input is blocked.
    m_inputLock = new InputLock(this);
    // The ring is kept only as a child of the window, which owns and deletes it.
    new FocusRing(this);

    // Beside the channel display's caption, where nothing of the display stands.
    m_outputIndicators = new OutputIndicators(this);
    m_outputIndicators->setGeometry(twipsRect(3105, 585, 6015, 270));

    // The cast hands the service the window's MonitorView side; m_service stays null until this
    // statement completes, which fileProblems allows for.
    m_service = std::make_unique<MonitorService>(std::move(component), static_cast<MonitorView &>(*this), location,
                                                 std::move(overrides));
    Monitor &monitor = m_service->monitor();
    // The monitor belongs to m_service, which lives as long as the window, so the captured
    // reference outlives the panel's calls; the second callback gives the current time to compare
    // each channel's last reading against.
    m_channelPanel->setReadingTimes([&monitor](int channel) { return monitor.freshness().lastReadingUtcMs(channel); },
                                    [] { return QDateTime::currentMSecsSinceEpoch(); });
    connect(&m_service->recorder(), &Recorder::failingChanged, m_outputIndicators,
            &OutputIndicators::setRecordFailure);
    connect(&m_service->publisher(), &MqttPublisher::stateChanged, m_outputIndicators,
            [this](MqttPublisher::State state, const QString &broker, const QString &reason) {
                // The cast by number needs the publisher's states and the indicators' PublishState
                // to keep the same order.
                m_outputIndicators->setPublishState(OutputIndicators::PublishState(int(state)), broker, reason);
            });
    // A change in the companion file's problem is merged with the settings file's problem in
    // showFileProblems.
    connect(m_service.get(), &MonitorService::optionsProblemChanged, this, &MainWindow::showFileProblems);
    connect(m_channelPanel, &ChannelPanel::trendRequested, this, &MainWindow::trendRequested);
    // Ctrl+T opens the trend just as the channel panel's request does; both reach the same signal.
    auto *trendShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(trendShortcut, &QShortcut::activated, this, &MainWindow::trendRequested);

    connect(m_settingsButton, &QPushButton::clicked, this, &MainWindow::openSettings);
    connect(m_helpButton, &QPushButton::clicked, this, &MainWindow::openHelp);
    auto *helpShortcut = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpShortcut, &QShortcut::activated, this, &MainWindow::openHelp);
    connect(m_channelPanel, &ChannelPanel::resetClicked, &monitor, &Monitor::resetChannel);

    // Over the channel display's caption row, where nothing else stands.
    m_acknowledgeButton = makeButton(QStringLiteral("Acknowledge"), QStringLiteral("acknowledgeButton"),
                                     twipsRect(720, 585, 1500, 300), this);
    m_acknowledgeButton->setAccessibleDescription(QStringLiteral("Acknowledges every alarm that waits; Ctrl+K does the same"));
    m_acknowledgeButton->setFont(Look::font(Look::Face::SansSerif, 8.25, true));
    Look::paint(m_acknowledgeButton, Look::kAlarmColour, Look::kWhite);
    // Hidden until some alarm waits; showAlarm shows or hides it on every alarm change.
    m_acknowledgeButton->hide();
    AlarmWatch &alarms = m_service->alarms();
    connect(m_acknowledgeButton, &QPushButton::clicked, &alarms, &AlarmWatch::acknowledgeAll);
    auto *acknowledgeShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(acknowledgeShortcut, &QShortcut::activated, &alarms, &AlarmWatch::acknowledgeAll);
    connect(m_channelPanel, &ChannelPanel::acknowledgeClicked, &alarms, &AlarmWatch::acknowledge);
    // Each change of one channel's alarm redraws that channel and re-evaluates the button for all
    // channels.
    connect(&alarms, &AlarmWatch::alarmChanged, this, &MainWindow::showAlarm);

    // The window loads.
    setWindowTitle(QLatin1String(kVendorLabel) + QLatin1String(": ") + location.baseName);
    setStatusText(u"Status:");
    // Started after every connection is made, so signals emitted as it starts reach the
    // indicators, panels and alarm button.
    m_service->start();
    m_statusLine->flush(); // the first paint shows the status the window opened with
}

MainWindow::~MainWindow() = default;

// The channel's mark is taken from the alarm's current state and priority; the button's visibility
// depends on whether any channel still waits, not just this one.
void MainWindow::showAlarm(int channel)
{
    const ChannelAlarm &alarm = m_service->alarms().alarm(channel);
    m_channelPanel->setAlarm(channel, alarm.state(), alarm.limits().priority);
    const bool waiting = m_service->alarms().anyWaiting();
    if (!waiting && m_acknowledgeButton->hasFocus())
        m_channelPanel->setFocus(); // the focus must not vanish with the button
    m_acknowledgeButton->setVisible(waiting);
}

// Yes is the default, so Enter closes the window; closeEvent calls this through m_askExit.
QMessageBox::StandardButton MainWindow::askExit(QWidget *parent)
{
    return QMessageBox::question(parent, QStringLiteral("Exit Dialog"), QStringLiteral("Do you want to close/exit App ?"),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

// No is the default, so Enter leaves the existing entry as it is.
QMessageBox::StandardButton MainWindow::askEntry(QWidget *parent, const QString &question)
{
    return QMessageBox::question(parent, QStringLiteral("Port entry"), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No);
}

// Any answer but Yes, including Cancel or dismissing the box, keeps the window open. The service
// is shut down before the close is accepted and closed is emitted, which ends the event loop.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closingWithoutAsking && m_askExit(this) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    m_service->shutdown();
    event->accept();
    Q_EMIT closed();
}

void MainWindow::closeWithoutAsking()
{
    // Once set the flag is never cleared; the close that follows always goes through.
    m_closingWithoutAsking = true;
    close();
}

bool MainWindow::isInputLocked() const
{
    return m_inputLock->isLocked();
}

// Built on first use and then kept. It is filled here from the current settings, options and file
// problems, because showSettings and showFileProblems skip it while it does not exist.
SettingsPanel &MainWindow::settingsPanel()
{
    if (!m_settingsPanel) {
        m_settingsPanel = new SettingsPanel(this);
        // The panel shows each channel's value as the channel panel last displayed it.
        m_settingsPanel->setCurrentValues([this](int channel) { return m_channelPanel->valueText(channel); });
        m_settingsPanel->setGeometry(twipsRect(105, 105, 9045, 3060));
        m_settingsPanel->hide();
        m_settingsPanel->showSettings(monitor().settings());
        m_settingsPanel->showOptions(m_service->options(), monitor().baseName(),
                                     monitor().location().companionFileShown());
        m_settingsPanel->showFileProblem(fileProblems());
        PortsDialog::Access ports;
        ports.settingsFolder = monitor().location().folder;
        ports.ownPort = [this] {
            SerialLink &link = monitor().link();
            // Found: the port is open and the search has stopped, which only an answer does.
            return PortsDialog::OwnPort{link.openDevice(), link.isOpen() && !monitor().search().isSearching(),
                                         monitor().settings().applicationName};
        };
        m_settingsPanel->setPortAccess(std::move(ports));
        connect(m_settingsPanel, &SettingsPanel::saveClicked, this, &MainWindow::saveSettings);
        connect(m_settingsPanel, &SettingsPanel::closeWithoutSavingClicked, this,
                &MainWindow::closeSettingsWithoutSaving);
    }
    return *m_settingsPanel;
}

// Built on first use. The place note is read once here, so it must be set before help is first
// opened; without one, only the settings file is shown.
HelpPanel &MainWindow::helpPanel()
{
    if (!m_helpPanel) {
        m_helpPanel = new HelpPanel(this);
        m_helpPanel->setGeometry(twipsRect(105, 105, 9075, 3585));
        m_helpPanel->hide();
        m_helpPanel->showPlace(m_placeNote.isEmpty() ? QLatin1String("Settings file: ")
                                                           + monitor().location().settingsFileShown()
                                                     : m_placeNote);
        connect(m_helpPanel, &HelpPanel::closeClicked, this, &MainWindow::closeHelp);
    }
    return *m_helpPanel;
}

void MainWindow::openSettings()
{
    // Called for its side effect of building the panel when needed.
    settingsPanel();
    m_settingsOpen = true;
    arrangePanels();
    // With help open the settings panel stays hidden behind it, so the focus is left for closeHelp
    // to restore.
    if (!m_helpOpen)
        m_settingsPanel->portField()->setFocus(Qt::OtherFocusReason);
    // The monitor is told after the panel is shown and focused.
    monitor().settingsOpened();
}

void MainWindow::closeSettings()
{
    m_settingsOpen = false;
    arrangePanels();
    if (!m_helpOpen)
        m_settingsButton->setFocus(Qt::OtherFocusReason);
}

void MainWindow::openHelp()
{
    // A second request while open returns early, so the remembered focus is not overwritten with
    // help's own text.
    if (m_helpOpen)
        return;
    helpPanel();
    m_focusBeforeHelp = focusWidget();
    m_helpOpen = true;
    arrangePanels();
    m_helpPanel->helpText()->setFocus(Qt::OtherFocusReason);
}

void MainWindow::closeHelp()
{
    m_helpOpen = false;
    arrangePanels();
    // Back where the user was: in the settings, or on Hlp.
    QWidget *back = m_focusBeforeHelp && m_focusBeforeHelp->isVisible() ? m_focusBeforeHelp.data() : m_helpButton;
    back->setFocus(Qt::OtherFocusReason);
}

// Example: settings and help both open leaves only help visible, with Set, the channel panel, the
// indicators and Hlp hidden; settings alone shows the settings panel and Hlp. raise keeps each
// panel above the controls it covers.
void MainWindow::arrangePanels()
{
    // A panel hides what it covers: a control nobody can see must not take the keyboard focus or
    // be found by a screen reader. The values go on being updated behind it.
    const bool covered = m_settingsOpen || m_helpOpen;
    if (m_settingsPanel) {
        m_settingsPanel->setVisible(m_settingsOpen && !m_helpOpen);
        m_settingsPanel->raise();
    }
    if (m_helpPanel) {
        m_helpPanel->setVisible(m_helpOpen);
        m_helpPanel->raise();
    }
    m_settingsButton->setVisible(!covered);
    m_channelPanel->setVisible(!covered);
    m_outputIndicators->setVisible(!covered);
    m_helpButton->setVisible(!m_helpOpen);
}

// The edits are checked first, then the port entry is made, then the service saves; a failure at
// any step keeps the panel open with its reason, and only a full success closes it.
void MainWindow::saveSettings()
{
    QString problem;
    const std::optional<SettingsRecord> edited = m_settingsPanel->editedRecord(&problem);
    if (!edited) {
        // The reason goes both to the status line and to the panel.
        showStatus(StatusReport::alarm(u"Settings not saved!", problem));
        m_settingsPanel->showSaveFailure(problem);
        return;
    }
    if (!makeChosenPortEntry())
        return;
    const MonitorOptions options = m_settingsPanel->editedOptions();
    if (const QString failure = m_service->saveSettings(*edited, options); !failure.isEmpty()) {
        // The panel covers the status line: the reason must show where the user looks.
        m_settingsPanel->showSaveFailure(failure);
        return;
    }
    closeSettings();
}

bool MainWindow::makeChosenPortEntry()
{
    const std::optional<PortChoice> wanted = m_settingsPanel->portEntryToMake();
    // No entry wanted means nothing to make, which counts as success.
    if (!wanted)
        return true;
    const PortsDialog::Access &access = m_settingsPanel->portAccess();
    const PortCatalog catalog(access.settingsFolder, access.stableNameFolder);
    // For port number 3 the entry is called com3.
    const QString entryName = QStringLiteral("com%1").arg(wanted->number);
    PortCatalog::EntryResult result = catalog.makeEntry(wanted->number, wanted->entryTarget);
    if (result.outcome == PortCatalog::EntryOutcome::PointsElsewhere) {
        // Another copy of the monitor in this folder, or the user, may rely on where it points.
        const QString question = QStringLiteral("%1 points to %2.\nPoint it to %3 (%4) instead?")
                                     .arg(entryName, result.detail, wanted->entryTarget, wanted->portName);
        if (m_askEntry(this, question) != QMessageBox::Yes) {
            m_settingsPanel->showSaveFailure(QStringLiteral("%1 still points to %2. Choose the port again, or "
                                                            "another number.")
                                                 .arg(entryName, result.detail));
            return false;
        }
        // The retry passes true so that the existing entry is replaced; if that fails too, the
        // switch below reports it.
        result = catalog.makeEntry(wanted->number, wanted->entryTarget, true);
    }
    // Only Created, AlreadyThere and NotNeeded let the save go on; every other outcome shows the
    // catalog's text as a save failure.
    switch (result.outcome) {
    case PortCatalog::EntryOutcome::Created:
    case PortCatalog::EntryOutcome::AlreadyThere:
    case PortCatalog::EntryOutcome::NotNeeded:
        return true;
    case PortCatalog::EntryOutcome::PointsElsewhere:
    case PortCatalog::EntryOutcome::NotALink:
    case PortCatalog::EntryOutcome::Failed:
        break;
    }
    m_settingsPanel->showSaveFailure(result.text(entryName) + QLatin1Char('.'));
    return false;
}

// The panel closes first, then is refilled from the saved settings and options so that the next
// opening starts from what is stored.
void MainWindow::closeSettingsWithoutSaving()
{
    closeSettings();
    // The edits that could not be saved go.
    m_settingsPanel->showSettings(monitor().settings());
    m_settingsPanel->showOptions(m_service->options(), monitor().baseName(),
                                 monitor().location().companionFileShown());
    monitor().settingsClosedWithoutSaving();
}

void MainWindow::setStatusText(QStringView text)
{
    m_statusLine->setText(text);
}

void MainWindow::setStatusColour(StatusColour colour)
{
    m_statusLine->setColour(colour);
}

void MainWindow::setStatusDetail(const QString &detail)
{
    m_statusLine->setDetail(detail);
}

void MainWindow::setDeviceCode(const QString &text)
{
    m_deviceCodeLabel->setText(text);
    m_deviceCodeLabel->setAccessibleDescription(text);
}

void MainWindow::setChannelText(int channel, QStringView text)
{
    m_channelPanel->setValueText(channel, text);
}

void MainWindow::setInputEnabled(bool enabled)
{
    // The view's enabled flag is the inverse of the lock.
    m_inputLock->setLocked(!enabled);
}

void MainWindow::setChannelStale(int channel, bool stale)
{
    m_channelPanel->setStale(channel, stale);
}

void MainWindow::showSettingsFileProblem(const QString &problem)
{
    // Kept so it can be merged again whenever the options problem changes.
    m_settingsFileProblem = problem;
    showFileProblems();
}

QString MainWindow::fileProblems() const
{
    // Both problems are joined by a newline and trimmed, so when one is empty no stray line
    // remains: an empty settings problem and "x" give "\nx", then "x". m_service is checked
    // because a problem can be reported while the service is still being constructed.
    return QStringList{m_settingsFileProblem, m_service ? m_service->optionsProblem() : QString()}
        .join(u'\n')
        .trimmed();
}

void MainWindow::showFileProblems()
{
    const QString problems = fileProblems();
    // The merged text becomes the status line's standing note, and is mirrored in the settings
    // panel when it exists.
    m_statusLine->setStandingNote(problems);
    if (m_settingsPanel)
        m_settingsPanel->showFileProblem(problems);
}

void MainWindow::showSettings(const SettingsRecord &record)
{
    if (m_settingsPanel) // otherwise it is filled when it is built
        m_settingsPanel->showSettings(record);
    // The channel panel always takes the new settings, whether or not the settings panel has been
    // built.
    m_channelPanel->showSettings(record);
}
