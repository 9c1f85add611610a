// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "alarm/alarm_settings.h"
#include "device/channels.h"

#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// "Alarms...": one row per channel with its label, its limits, deadband, delay, latch and priority,
// and its current value. OK takes the rows only when every one of them can be used; otherwise each
// refused row says why beside its fields and the dialog stays open. What it takes is saved with
// SAVE-CLOSE, as the rest of the companion file.
class AlarmsDialog : public QDialog
{
    Q_OBJECT

public:
    using Texts = std::array<QString, Channels::kCount>;

    AlarmsDialog(const AlarmSettings::ChannelLimits &limits, bool sound, const Texts &labels, const Texts &values,
                 QWidget *parent = nullptr);

    // The limits as OK took them.
    const AlarmSettings::ChannelLimits &limits() const { return m_limits; }
    // Whether a tone sounds when an alarm rises, as OK took it.
    bool sound() const { return m_sound; }
    QCheckBox *soundBox() const { return m_soundBox; }

    // The text field of a number (low, high, deadband, delay) of channel 1 to 8.
    QLineEdit *field(int channel, AlarmSettings::Field field) const;
    QCheckBox *latchedBox(int channel) const { return m_rows[std::size_t(channel - 1)].latched; }
    QComboBox *priorityBox(int channel) const { return m_rows[std::size_t(channel - 1)].priority; }
    // Why the row was refused; hidden while it is fine.
    QLabel *refusal(int channel) const { return m_rows[std::size_t(channel - 1)].refusal; }

    void accept() override;

private:
    struct Row
    {
        std::array<QLineEdit *, 4> numbers{}; // low, high, deadband, delay
        QCheckBox *latched = nullptr;
        QComboBox *priority = nullptr;
        QLabel *refusal = nullptr;
    };

    AlarmSettings::ChannelLimits m_limits;
    bool m_sound = false;
    QCheckBox *m_soundBox = nullptr;
    std::array<Row, Channels::kCount> m_rows;
};
