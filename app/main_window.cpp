#include "main_window.h"

#include "input_lock.h"
#include "look.h"
#include "output_indicators.h"
#include "status_line.h"
#include "twips.h"
#include "panels/channel_panel.h"
#include "panels/help_panel.h"
#include "panels/settings_panel.h"

#include "acquisition/monitor.h"
#include "device/serial_component.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QShortcut>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr QSize kClientSize{9270 / kTwipsPerPixel, 3810 / kTwipsPerPixel};

QPushButton *makeButton(const QString &caption, const QString &objectName, const QRect &place, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setGeometry(place);
    button->setFont(Look::font(Look::Face::SansSerif, 9.75, true));
    return button;
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<SerialComponent> component, const SettingsLocation &location,
                       MonitorService::Overrides overrides, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setFixedSize(kClientSize);
    Look::paint(this, Look::kBlack);

    m_settingsButton = makeButton(QStringLiteral("Set"), QStringLiteral("settingsButton"), twipsRect(105, 105, 540, 360), this);
    Look::paint(m_settingsButton, Look::kMagenta, Look::kBlack);

    m_statusLabel = new QLabel(QStringLiteral("--"), this);
    m_statusLabel->setObjectName(QStringLiteral("statusLine"));
    m_statusLabel->setGeometry(twipsRect(735, 105, 8430, 360));
    m_statusLabel->setFrameShape(QFrame::Box);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setFont(Look::font(Look::Face::Arial, 9.75));
    Look::paint(m_statusLabel, QApplication::palette().color(QPalette::Button),
                QApplication::palette().color(QPalette::ButtonText));
    m_statusLine = new StatusLine(m_statusLabel, this);

    m_channelPanel = new ChannelPanel(this);
    m_channelPanel->setGeometry(twipsRect(105, 630, 9045, 2535));

    m_helpButton = makeButton(QStringLiteral("Hlp"), QStringLiteral("helpButton"), twipsRect(105, 3255, 540, 330), this);
    Look::paint(m_helpButton, Look::kInactiveTitle, Look::kBlack);

    m_deviceCodeLabel = new QLabel(QStringLiteral("???"), this);
    m_deviceCodeLabel->setObjectName(QStringLiteral("deviceCode"));
    m_deviceCodeLabel->setGeometry(twipsRect(735, 3255, 8415, 330));
    m_deviceCodeLabel->setFrameShape(QFrame::Box);
    m_deviceCodeLabel->setTextFormat(Qt::PlainText); // the instrument's name as it sent it, never markup
    m_deviceCodeLabel->setAlignment(Qt::AlignCenter);
    m_deviceCodeLabel->setFont(Look::font(Look::Face::SansSerif, 9.75));
    Look::paint(m_deviceCodeLabel, Look::kBlack, Look::kYellow);

    m_inputLock = new InputLock(this);

    // Beside the channel display's caption, where nothing of the display stands.
    m_outputIndicators = new OutputIndicators(this);
    m_outputIndicators->setGeometry(twipsRect(3105, 585, 6015, 270));

    m_service = std::make_unique<MonitorService>(std::move(component), static_cast<MonitorView &>(*this), location,
                                                 std::move(overrides));
    Monitor &monitor = m_service->monitor();
    m_channelPanel->setReadingTimes([&monitor](int channel) { return monitor.freshness().lastReadingUtcMs(channel); },
                                    [] { return QDateTime::currentMSecsSinceEpoch(); });
    connect(&m_service->recorder(), &Recorder::failingChanged, m_outputIndicators,
            &OutputIndicators::setRecordFailure);
    connect(&m_service->publisher(), &MqttPublisher::stateChanged, m_outputIndicators,
            [this](MqttPublisher::State state, const QString &broker, const QString &reason) {
                m_outputIndicators->setPublishState(OutputIndicators::PublishState(int(state)), broker, reason);
            });
    connect(m_channelPanel, &ChannelPanel::trendRequested, this, &MainWindow::trendRequested);
    auto *trendShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(trendShortcut, &QShortcut::activated, this, &MainWindow::trendRequested);

    connect(m_settingsButton, &QPushButton::clicked, this, &MainWindow::openSettings);
    connect(m_helpButton, &QPushButton::clicked, this, [this] {
        helpPanel().show();
        m_helpPanel->raise();
    });
    connect(m_channelPanel, &ChannelPanel::resetClicked, &monitor, &Monitor::resetChannel);

    // The window loads.
    setWindowTitle(QLatin1String(kVendorLabel) + QLatin1String(": ") + location.baseName);
    setStatusText(u"Status:");
    m_service->start();
    m_statusLine->flush(); // the first paint shows the status the window opened with
}

MainWindow::~MainWindow() = default;

QMessageBox::StandardButton MainWindow::askExit(QWidget *parent)
{
    return QMessageBox::question(parent, QStringLiteral("Exit Dialog"), QStringLiteral("Do you want to close/exit App ?"),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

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
    m_closingWithoutAsking = true;
    close();
}

bool MainWindow::isInputLocked() const
{
    return m_inputLock->isLocked();
}

SettingsPanel &MainWindow::settingsPanel()
{
    if (!m_settingsPanel) {
        m_settingsPanel = new SettingsPanel(this);
        m_settingsPanel->setGeometry(twipsRect(105, 105, 9045, 3060));
        m_settingsPanel->hide();
        m_settingsPanel->showSettings(monitor().settings());
        m_settingsPanel->showOptions(m_service->options(), monitor().baseName(),
                                     monitor().location().companionFile());
        m_settingsPanel->showFileProblem(m_settingsFileProblem);
        connect(m_settingsPanel, &SettingsPanel::saveClicked, this, &MainWindow::saveSettings);
        connect(m_settingsPanel, &SettingsPanel::closeWithoutSavingClicked, this,
                &MainWindow::closeSettingsWithoutSaving);
    }
    return *m_settingsPanel;
}

HelpPanel &MainWindow::helpPanel()
{
    if (!m_helpPanel) {
        m_helpPanel = new HelpPanel(this);
        m_helpPanel->setGeometry(twipsRect(105, 105, 9075, 3585));
        m_helpPanel->hide();
        m_helpPanel->showPlace(m_placeNote.isEmpty() ? QLatin1String("Settings file: ")
                                                           + monitor().location().settingsFileShown()
                                                     : m_placeNote);
        connect(m_helpPanel, &HelpPanel::closeClicked, m_helpPanel, &QWidget::hide);
    }
    return *m_helpPanel;
}

void MainWindow::openSettings()
{
    settingsPanel().show();
    m_settingsPanel->raise();
    if (m_helpPanel && m_helpPanel->isVisible())
        m_helpPanel->raise();
    monitor().settingsOpened();
}

void MainWindow::saveSettings()
{
    QString problem;
    const std::optional<SettingsRecord> edited = m_settingsPanel->editedRecord(&problem);
    if (!edited) {
        setStatusColour(StatusColour::Alarm);
        setStatusText(u"Settings not saved!");
        setStatusDetail(problem);
        m_settingsPanel->showSaveFailure(problem);
        return;
    }
    const MonitorOptions options = m_settingsPanel->editedOptions();
    if (const QString failure = m_service->saveSettings(*edited, options); !failure.isEmpty()) {
        // The panel covers the status line: the reason must show where the user looks.
        m_settingsPanel->showSaveFailure(failure);
        return;
    }
    m_settingsPanel->hide();
}

void MainWindow::closeSettingsWithoutSaving()
{
    m_settingsPanel->hide();
    // The edits that could not be saved go.
    m_settingsPanel->showSettings(monitor().settings());
    m_settingsPanel->showOptions(m_service->options(), monitor().baseName(), monitor().location().companionFile());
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
}

void MainWindow::setChannelText(int channel, QStringView text)
{
    m_channelPanel->setValueText(channel, text);
}

void MainWindow::setInputEnabled(bool enabled)
{
    m_inputLock->setLocked(!enabled);
}

void MainWindow::setChannelStale(int channel, bool stale)
{
    m_channelPanel->setStale(channel, stale);
}

void MainWindow::showSettingsFileProblem(const QString &problem)
{
    m_settingsFileProblem = problem;
    m_statusLine->setStandingNote(problem);
    if (m_settingsPanel)
        m_settingsPanel->showFileProblem(problem);
}

void MainWindow::showSettings(const SettingsRecord &record)
{
    if (m_settingsPanel) // otherwise it is filled when it is built
        m_settingsPanel->showSettings(record);
    m_channelPanel->showSettings(record);
}
