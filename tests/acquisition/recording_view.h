// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "acquisition/monitor_view.h"
#include "settings/settings_record.h"

#include <QStringList>

#include <array>
#include <optional>

// Watches the monitor as the window would show it, and keeps the order of status texts.
class RecordingView final : public MonitorView
{
public:
    // Each channel starts at "-", the text expected for a channel with no reading yet; index n - 1
    // holds channel n.
    QStringList statusTexts; // every status text, in order
    std::optional<StatusColour> colour;
    QString detail;
    QString deviceCode = QStringLiteral("???");
    std::array<QString, 8> channelText{"-", "-", "-", "-", "-", "-", "-", "-"};
    // Value-initialised, so no channel is stale until setChannelStale marks it.
    std::array<bool, 8> stale{};
    bool inputEnabled = true;
    std::optional<SettingsRecord> shownSettings;
    QString settingsFileProblem;

    // Gives the latest status text, or an empty string before any was set.
    QString status() const { return statusTexts.isEmpty() ? QString() : statusTexts.last(); }
    // n runs from 1 to 8, and channel 1 maps to index 0.
    const QString &channel(int n) const { return channelText[std::size_t(n - 1)]; }

    void setStatusText(QStringView text) override { statusTexts << text.toString(); }
    void setStatusColour(StatusColour c) override
    {
        // Any colour but Alarm clears the detail, so moving to another colour drops the alarm's
        // detail. Setting Alarm leaves a detail set before it in place.
        colour = c;
        if (c != StatusColour::Alarm)
            detail.clear();
    }
    void setStatusDetail(const QString &d) override { detail = d; }
    void setDeviceCode(const QString &text) override { deviceCode = text; }
    void setChannelText(int n, QStringView text) override { channelText[std::size_t(n - 1)] = text.toString(); }
    void setChannelStale(int n, bool isStale) override { stale[std::size_t(n - 1)] = isStale; }
    void setInputEnabled(bool enabled) override { inputEnabled = enabled; }
    void showSettings(const SettingsRecord &record) override { shownSettings = record; }
    void showSettingsFileProblem(const QString &problem) override { settingsFileProblem = problem; }
};
