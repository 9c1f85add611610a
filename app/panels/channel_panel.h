// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "alarm/channel_alarm.h"
#include "app/paint_pacer.h"
#include "device/channels.h"

#include <QGroupBox>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
struct SettingsRecord;

// The channel display: a captioned frame per channel ("K01:" to "K08:") with its value, the user's
// label and a RESET button. The shown channels stand side by side; the others exist and are kept
// up to date but are never shown.
class ChannelPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit ChannelPanel(QWidget *parent = nullptr);

    // The value a display shows at once; the display itself is repainted as PaintPacer allows.
    void setValueText(int channel, QStringView text);
    const QString &valueText(int channel) const { return m_valueText[index(channel)]; }
    // Shows the latest values in the displays now.
    void flush();

    // The labels of the settings just loaded.
    void showSettings(const SettingsRecord &record);

    // A stale value stays on screen, dimmed and marked "STALE"; a fresh one is shown as usual.
    void setStale(int channel, bool stale);
    bool isStale(int channel) const { return m_stale[index(channel)]; }
    // A channel's alarm: while active, a steady frame in the priority's colour around the value;
    // while not normal, a "HIGH" or "LOW" mark, filled while it waits for an acknowledgement and
    // outlined once acknowledged. Clicking the mark acknowledges the channel.
    void setAlarm(int channel, const AlarmState &state, AlarmPriority priority);
    QPushButton *alarmMark(int channel) const { return m_alarmMarks[index(channel)]; }
    QFrame *alarmFrame(int channel) const { return m_alarmFrames[index(channel)]; }

    // Where the value displays' tooltips learn when each channel's last reading came (wall clock,
    // milliseconds since 1970 UTC), and what the time is now.
    using LastReading = std::function<std::optional<qint64>(int channel)>;
    void setReadingTimes(LastReading lastReading, std::function<qint64()> now);
    // The tooltip of a value display: "Last reading 14:03:05 (3 min 12 s ago)".
    QString readingAge(int channel) const;

    // The controls of channel 1 to 8.
    QGroupBox *channelFrame(int channel) const { return m_frames[index(channel)]; }
    QLabel *valueDisplay(int channel) const { return m_valueDisplays[index(channel)]; }
    QLabel *labelDisplay(int channel) const { return m_labelDisplays[index(channel)]; }
    QPushButton *resetButton(int channel) const { return m_resetButtons[index(channel)]; }

Q_SIGNALS:
    void resetClicked(int channel);
    void acknowledgeClicked(int channel);
    // A value display or its label was double-clicked: the user wants the channel's history.
    void trendRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static std::size_t index(int channel) { return std::size_t(channel - 1); }
    void describe(int channel);
    QLabel *staleMark(int channel);

    std::array<QGroupBox *, Channels::kCount> m_frames{};
    std::array<QLabel *, Channels::kCount> m_valueDisplays{};
    std::array<QLabel *, Channels::kCount> m_labelDisplays{};
    std::array<QPushButton *, Channels::kCount> m_resetButtons{};
    std::array<QLabel *, Channels::kCount> m_staleMarks{}; // made when first shown
    std::array<QString, Channels::kCount> m_valueText;
    std::array<QString, Channels::kCount> m_labels;
    std::array<bool, Channels::kCount> m_stale{};
    std::array<QFrame *, Channels::kCount> m_alarmFrames{};  // made when first needed
    std::array<QPushButton *, Channels::kCount> m_alarmMarks{}; // made when first needed
    std::array<QString, Channels::kCount> m_alarmDescriptions;
    LastReading m_lastReading;
    std::function<qint64()> m_now;
    PaintPacer m_pacer;
};
