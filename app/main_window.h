#pragma once

#include "acquisition/monitor_view.h"

#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <memory>

class ChannelPanel;
class HelpPanel;
class InputLock;
class Monitor;
class QLabel;
class QPushButton;
class SerialComponent;
class SettingsPanel;
class StatusLine;

// The monitor's one window: the status line, the channel display, the device-code label, and the
// settings and help panels over them. It shows what the monitor says and forwards the user's
// clicks; the monitor itself decides.
class MainWindow : public QWidget, private MonitorView
{
    Q_OBJECT

public:
    static constexpr const char *kVendorLabel = "Ardelis";

    // The window loads at once: the caption, the settings file of `baseName` in `executableDir`,
    // and the search for the instrument.
    MainWindow(std::unique_ptr<SerialComponent> component, const QString &executableDir, const QString &baseName,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // Asks before the window closes; replaceable so that tests can answer.
    using ExitQuestion = std::function<QMessageBox::StandardButton(QWidget *parent)>;
    void setExitQuestion(ExitQuestion question) { m_askExit = std::move(question); }
    static QMessageBox::StandardButton askExit(QWidget *parent);

    Monitor &monitor() const { return *m_monitor; }
    StatusLine &statusLine() const { return *m_statusLine; }
    ChannelPanel &channels() const { return *m_channels; }
    // The settings and help panels are built when first wanted, not before the window's first paint.
    SettingsPanel &settingsPanel();
    HelpPanel &helpPanel();
    bool isInputLocked() const;
    QLabel *lblDevCode() const { return m_lblDevCode; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // MonitorView
    void setStatusText(QStringView text) override;
    void setStatusColour(StatusColour colour) override;
    void setStatusDetail(const QString &detail) override;
    void setDeviceCode(const QString &text) override;
    void setChannelText(int channel, QStringView text) override;
    void setInputEnabled(bool enabled) override;
    void showSettings(const SettingsRecord &record) override;

    void openSettings();
    void saveSettings();

    QPushButton *m_cmdSet;
    QLabel *m_lblStatus;
    ChannelPanel *m_channels;
    QPushButton *m_cmdHelp;
    QLabel *m_lblDevCode;
    SettingsPanel *m_frmSet = nullptr;
    HelpPanel *m_frmHelp = nullptr;
    QPushButton *m_cmdInicijalizacija;
    StatusLine *m_statusLine;
    InputLock *m_inputLock;
    ExitQuestion m_askExit = &MainWindow::askExit;
    std::unique_ptr<Monitor> m_monitor;
};
