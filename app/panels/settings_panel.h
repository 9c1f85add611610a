#pragma once

#include "settings/settings_record.h"

#include <QGroupBox>

#include <array>
#include <optional>

class QLineEdit;
class QPushButton;

// The settings panel: the port, baud rate, device password, sample time and application name, the
// user's channel labels, and SAVE-CLOSE. It only edits; the window saves what it hands out.
class SettingsPanel : public QGroupBox
{
    Q_OBJECT

public:
    static constexpr int kFieldCount = 5;
    static constexpr int kVisibleLabels = 4;
    static constexpr int kMaxSampleTime = 32000;

    explicit SettingsPanel(QWidget *parent = nullptr);

    // Fills every field, the hidden labels of channels 5 to 8 included.
    void showSettings(const SettingsRecord &record);

    // The record as edited. A field that does not hold a value the file can keep is marked and
    // named in `problem`, and nothing is handed out.
    std::optional<SettingsRecord> editedRecord(QString *problem);

    // txtSet1(1) to txtSet1(5): port, baud, password, sample time, application name.
    QLineEdit *txtSet1(int field) const { return m_txtSet1[std::size_t(field - 1)]; }
    // txtSet1MV(1) to txtSet1MV(8): the channel labels.
    QLineEdit *txtSet1MV(int channel) const { return m_txtSet1MV[std::size_t(channel - 1)]; }
    QGroupBox *frmSet1MV(int channel) const { return m_frmSet1MV[std::size_t(channel - 1)]; }
    QPushButton *cmdExit() const { return m_cmdExit; }

Q_SIGNALS:
    void saveClicked();

private:
    void mark(QLineEdit *field, const QString &problem);
    void unmarkAll();

    std::array<QLineEdit *, kFieldCount> m_txtSet1{};
    std::array<QGroupBox *, SettingsRecord::kChannelCount> m_frmSet1MV{};
    std::array<QLineEdit *, SettingsRecord::kChannelCount> m_txtSet1MV{};
    QPushButton *m_cmdExit = nullptr;
};
