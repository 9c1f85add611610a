// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "ports_dialog.h"

#include "service/monitor_options.h"
#include "settings/settings_record.h"

#include <QGroupBox>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The settings panel: the port, baud rate, device password, sample time and application name, the
// user's channel labels, and SAVE-CLOSE. It only edits; the window saves what it hands out.
class SettingsPanel : public QGroupBox
{
    Q_OBJECT

public:
    static constexpr int kMaxSampleTime = 32000;

    explicit SettingsPanel(QWidget *parent = nullptr);

    // Fills every field, the hidden labels of channels 5 to 8 included, and forgets a failed save.
    void showSettings(const SettingsRecord &record);
    // What the last load could not take from the settings file; shown beside SAVE-CLOSE.
    void showFileProblem(const QString &problem);
    // The options of the companion file, and what the options dialog needs to show them.
    void showOptions(const MonitorOptions &options, const QString &baseName, const QString &companionFile);
    // The options as edited: "Record readings", and the publishing URL and topic of the dialog.
    MonitorOptions editedOptions() const;
    // A save failed: the reason shows beside SAVE-CLOSE, and the panel can now be left without
    // saving (Esc, or "Close without saving").
    void showSaveFailure(const QString &reason);

    // The record as edited. A field that does not hold a value the file can keep is marked and
    // named in `problem`, and nothing is handed out. The hidden labels cannot be edited here: what
    // the file cannot hold of them is dropped, and the panel says so when it shows them.
    std::optional<SettingsRecord> editedRecord(QString *problem);

    // The fields under "COM:", "Baud:", "DevPas:", "STime:" and "ucApp:".
    QLineEdit *portField() const { return m_portField; }
    QLineEdit *baudRateField() const { return m_baudRateField; }
    QLineEdit *devicePasswordField() const { return m_devicePasswordField; }
    QLineEdit *sampleTimeField() const { return m_sampleTimeField; }
    QLineEdit *applicationNameField() const { return m_applicationNameField; }
    // The label of channel 1 to 8, under "MyLabel1" to "MyLabel8"; those of 5 to 8 are never shown.
    QLineEdit *labelField(int channel) const { return m_labelFields[std::size_t(channel - 1)]; }
    QGroupBox *labelFrame(int channel) const { return m_labelFrames[std::size_t(channel - 1)]; }
    // SAVE-CLOSE.
    QPushButton *saveButton() const { return m_saveButton; }
    // Shown only after a failed save.
    QPushButton *closeWithoutSavingButton() const { return m_closeWithoutSavingButton; }
    QCheckBox *recordCheckBox() const { return m_recordCheckBox; }
    // "Options...": where readings are published.
    QPushButton *optionsButton() const { return m_optionsButton; }
    // "Alarms...": each channel's limits, saved with SAVE-CLOSE.
    QPushButton *alarmsButton() const { return m_alarmsButton; }
    // Where the alarms dialog learns each channel's current value, as shown.
    void setCurrentValues(std::function<QString(int channel)> currentValue) { m_currentValue = std::move(currentValue); }
    // Beside SAVE-CLOSE: why a save failed, or what the settings file held that was not taken.
    QLabel *messageLabel() const { return m_message; }

    // Opens the options dialog; what it holds when accepted is saved with SAVE-CLOSE.
    void editOptions();
    void editAlarms();

    // Where the ports dialog finds the ports, and what it learns of this copy's own port.
    void setPortAccess(PortsDialog::Access access) { m_portAccess = std::move(access); }
    const PortsDialog::Access &portAccess() const { return m_portAccess; }
    // "Ports...": opens the ports dialog over the panel, searching with the Baud and ucApp fields
    // as they stand. The monitor's port changes only with SAVE-CLOSE.
    void openPorts();
    // The dialog while it is open.
    PortsDialog *portsDialog() const { return m_portsDialog; }
    // A port chosen in the dialog goes into the COM field; a device without a number gets one,
    // and the entry that gives it that number is to be made with SAVE-CLOSE.
    void usePort(const PortChoice &choice);
    // The entry to make before saving: only while the COM field still holds the number chosen.
    std::optional<PortChoice> portEntryToMake() const;
    QPushButton *portsButton() const { return m_portsButton; }

Q_SIGNALS:
    void saveClicked();
    void closeWithoutSavingClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeCloseWithoutSaving();
    void mark(QLineEdit *field, const QString &problem);
    void unmarkAll();
    void showMessage(const QString &text, bool alarm);

    QLineEdit *m_portField;
    QLineEdit *m_baudRateField;
    QLineEdit *m_devicePasswordField;
    QLineEdit *m_sampleTimeField;
    QLineEdit *m_applicationNameField;
    std::array<QGroupBox *, Channels::kCount> m_labelFrames{};
    std::array<QLineEdit *, Channels::kCount> m_labelFields{};
    QPushButton *m_saveButton;
    QPushButton *m_closeWithoutSavingButton;
    QLabel *m_message;
    QCheckBox *m_recordCheckBox;
    QPushButton *m_optionsButton;
    QPushButton *m_alarmsButton;
    std::function<QString(int channel)> m_currentValue;
    QPushButton *m_portsButton;
    PortsDialog::Access m_portAccess;
    QPointer<PortsDialog> m_portsDialog;
    std::optional<PortChoice> m_portEntryToMake;
    MonitorOptions m_options;
    QString m_baseName;
    QString m_companionFile;
    QString m_fileProblem;
    QString m_hiddenLabelsNote;
    QString m_portNote; // the entry SAVE-CLOSE will make
};
