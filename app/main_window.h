// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "acquisition/monitor_view.h"
#include "service/monitor_service.h"
#include "settings/settings_location.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ChannelPanel;
class HelpPanel;
class InputLock;
class Monitor;
class OutputIndicators;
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

    // The window loads at once: the caption, the settings file `location` names, and the search
    // for the instrument.
    MainWindow(std::unique_ptr<SerialComponent> component, const SettingsLocation &location,
               MonitorService::Overrides overrides = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Asks before the window closes; replaceable so that tests can answer.
    using ExitQuestion = std::function<QMessageBox::StandardButton(QWidget *parent)>;
    void setExitQuestion(ExitQuestion question) { m_askExit = std::move(question); }
    static QMessageBox::StandardButton askExit(QWidget *parent);

    // Asks before a com<N> entry that points elsewhere is pointed to the port chosen in the ports
    // dialog; replaceable so that tests can answer.
    using EntryQuestion = std::function<QMessageBox::StandardButton(QWidget *parent, const QString &question)>;
    void setEntryQuestion(EntryQuestion question) { m_askEntry = std::move(question); }
    static QMessageBox::StandardButton askEntry(QWidget *parent, const QString &question);

    Monitor &monitor() const { return m_service->monitor(); }
    MonitorService &service() const { return *m_service; }
    OutputIndicators &outputIndicators() const { return *m_outputIndicators; }
    StatusLine &statusLine() const { return *m_statusLine; }
    ChannelPanel &channelPanel() const { return *m_channelPanel; }
    // The settings and help panels are built when first wanted, not before the window's first paint.
    SettingsPanel &settingsPanel();
    HelpPanel &helpPanel();
    bool isInputLocked() const;
    QLabel *deviceCodeLabel() const { return m_deviceCodeLabel; }
    QPushButton *settingsButton() const { return m_settingsButton; }
    QPushButton *helpButton() const { return m_helpButton; }
    // "Acknowledge": shown only while an alarm waits; acknowledges them all, as Ctrl+K does.
    QPushButton *acknowledgeButton() const { return m_acknowledgeButton; }

    // The program is asked to end from outside (a signal): it ends without the exit question.
    void closeWithoutAsking();
    // Where this copy keeps its files and why, for the help panel.
    void setPlaceNote(const QString &note) { m_placeNote = note; }

Q_SIGNALS:
    // Ctrl+T, or a double-click on a value or its label: the user wants the readings over time.
    void trendRequested();
    // The window closed for good: the program ends, whatever other windows (the trend) are open.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // MonitorView
    void setStatusText(QStringView text) override;
    void setStatusColour(StatusColour colour) override;
    void setStatusDetail(const QString &detail) override;
    void setDeviceCode(const QString &text) override;
    void setChannelText(int channel, QStringView text) override;
    void setChannelStale(int channel, bool stale) override;
    void setInputEnabled(bool enabled) override;
    void showSettings(const SettingsRecord &record) override;
    void showSettingsFileProblem(const QString &problem) override;

    void openSettings();
    void closeSettings();
    void openHelp();
    void closeHelp();
    void arrangePanels();
    void showAlarm(int channel);
    void saveSettings();
    // What the settings file and the companion file held that is not used: in the status line's
    // tooltip and the settings panel until a save or a new reading clears it.
    QString fileProblems() const;
    void showFileProblems();
    void closeSettingsWithoutSaving();
    // Makes the com<N> entry of a port chosen in the ports dialog; false, with the reason in the
    // settings panel, when it cannot be made and the save must not go on.
    bool makeChosenPortEntry();

    QPushButton *m_settingsButton; // "Set"
    QLabel *m_statusLabel;
    ChannelPanel *m_channelPanel;
    QPushButton *m_helpButton; // "Hlp"
    QPushButton *m_acknowledgeButton;
    QLabel *m_deviceCodeLabel;
    SettingsPanel *m_settingsPanel = nullptr;
    HelpPanel *m_helpPanel = nullptr;
    StatusLine *m_statusLine;
    InputLock *m_inputLock;
    OutputIndicators *m_outputIndicators;
    bool m_settingsOpen = false;
    bool m_helpOpen = false;
    QPointer<QWidget> m_focusBeforeHelp;
    bool m_closingWithoutAsking = false;
    QString m_settingsFileProblem; // for the settings panel, which may be built later
    QString m_placeNote;
    ExitQuestion m_askExit = &MainWindow::askExit;
    EntryQuestion m_askEntry = &MainWindow::askEntry;
    std::unique_ptr<MonitorService> m_service;
};
