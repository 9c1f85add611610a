#include "main_window.h"

#include "input_lock.h"
#include "look.h"
#include "status_line.h"
#include "twips.h"
#include "panels/channel_panel.h"
#include "panels/help_panel.h"
#include "panels/settings_panel.h"

#include "acquisition/monitor.h"
#include "device/serial_component.h"

#include <QApplication>
#include <QCloseEvent>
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

MainWindow::MainWindow(std::unique_ptr<SerialComponent> component, const QString &executableDir,
                       const QString &baseName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setFixedSize(kClientSize);
    Look::paint(this, Look::kBlack);

    m_cmdSet = makeButton(QStringLiteral("Set"), QStringLiteral("cmdSet"), twipsRect(105, 105, 540, 360), this);
    Look::paint(m_cmdSet, Look::kMagenta, Look::kBlack);

    m_lblStatus = new QLabel(QStringLiteral("--"), this);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setGeometry(twipsRect(735, 105, 8430, 360));
    m_lblStatus->setFrameShape(QFrame::Box);
    m_lblStatus->setAlignment(Qt::AlignCenter);
    m_lblStatus->setFont(Look::font(Look::Face::Arial, 9.75));
    Look::paint(m_lblStatus, QApplication::palette().color(QPalette::Button),
                QApplication::palette().color(QPalette::ButtonText));
    m_statusLine = new StatusLine(m_lblStatus, this);

    m_channels = new ChannelPanel(this);
    m_channels->setGeometry(twipsRect(105, 630, 9045, 2535));

    m_cmdHelp = makeButton(QStringLiteral("Hlp"), QStringLiteral("cmdHelp"), twipsRect(105, 3255, 540, 330), this);
    Look::paint(m_cmdHelp, Look::kInactiveTitle, Look::kBlack);

    m_lblDevCode = new QLabel(QStringLiteral("???"), this);
    m_lblDevCode->setObjectName(QStringLiteral("lblDevCode"));
    m_lblDevCode->setGeometry(twipsRect(735, 3255, 8415, 330));
    m_lblDevCode->setFrameShape(QFrame::Box);
    m_lblDevCode->setTextFormat(Qt::PlainText); // the instrument's name as it sent it, never markup
    m_lblDevCode->setAlignment(Qt::AlignCenter);
    m_lblDevCode->setFont(Look::font(Look::Face::SansSerif, 9.75));
    Look::paint(m_lblDevCode, Look::kBlack, Look::kYellow);

    // The INIT command has no button of its own on screen; the search timer runs it.
    m_cmdInicijalizacija = new QPushButton(QStringLiteral("INIT"), this);
    m_cmdInicijalizacija->setObjectName(QStringLiteral("cmdInicijalizacija"));
    m_cmdInicijalizacija->hide();

    m_inputLock = new InputLock(this);

    m_monitor = std::make_unique<Monitor>(std::move(component), static_cast<MonitorView &>(*this), executableDir,
                                          baseName);

    connect(m_cmdSet, &QPushButton::clicked, this, &MainWindow::openSettings);
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] {
        helpPanel().show();
        m_frmHelp->raise();
    });
    connect(m_channels, &ChannelPanel::resetClicked, m_monitor.get(), &Monitor::resetChannel);
    connect(m_cmdInicijalizacija, &QPushButton::clicked, &m_monitor->search(), &DeviceSearch::InitPort);

    // The window loads.
    setWindowTitle(QLatin1String(kVendorLabel) + QLatin1String(": ") + baseName);
    setStatusText(u"Status:");
    m_monitor->start();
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
    if (m_askExit(this) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    m_monitor->shutdown();
    event->accept();
}

bool MainWindow::isInputLocked() const
{
    return m_inputLock->isLocked();
}

SettingsPanel &MainWindow::settingsPanel()
{
    if (!m_frmSet) {
        m_frmSet = new SettingsPanel(this);
        m_frmSet->setGeometry(twipsRect(105, 105, 9045, 3060));
        m_frmSet->hide();
        m_frmSet->showSettings(m_monitor->settings());
        connect(m_frmSet, &SettingsPanel::saveClicked, this, &MainWindow::saveSettings);
    }
    return *m_frmSet;
}

HelpPanel &MainWindow::helpPanel()
{
    if (!m_frmHelp) {
        m_frmHelp = new HelpPanel(this);
        m_frmHelp->setGeometry(twipsRect(105, 105, 9075, 3585));
        m_frmHelp->hide();
        connect(m_frmHelp, &HelpPanel::closeClicked, m_frmHelp, &QWidget::hide);
    }
    return *m_frmHelp;
}

void MainWindow::openSettings()
{
    settingsPanel().show();
    m_frmSet->raise();
    if (m_frmHelp && m_frmHelp->isVisible())
        m_frmHelp->raise();
    m_monitor->settingsOpened();
}

void MainWindow::saveSettings()
{
    QString problem;
    const std::optional<SettingsRecord> edited = m_frmSet->editedRecord(&problem);
    if (!edited) {
        setStatusColour(StatusColour::Alarm);
        setStatusText(u"Settings not saved!");
        setStatusDetail(problem);
        return;
    }
    if (m_monitor->SaveSettings(*edited).isEmpty())
        m_frmSet->hide();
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
    m_lblDevCode->setText(text);
}

void MainWindow::setChannelText(int channel, QStringView text)
{
    m_channels->setValueText(channel, text);
}

void MainWindow::setInputEnabled(bool enabled)
{
    m_inputLock->setLocked(!enabled);
}

void MainWindow::showSettings(const SettingsRecord &record)
{
    if (m_frmSet) // otherwise it is filled when it is built
        m_frmSet->showSettings(record);
    m_channels->showSettings(record);
}
