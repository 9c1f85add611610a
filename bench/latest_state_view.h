// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "acquisition/monitor_view.h"
#include "device/channels.h"

#include <QString>

#include <array>

// Keeps what the window would show, the latest state only, in buffers that keep their capacity:
// the work the window does per line before any paint.
class LatestStateView final : public MonitorView
{
public:
    const QString &status() const { return m_status; }
    const QString &channel(int n) const { return m_channels[std::size_t(n - 1)]; }

    void setStatusText(QStringView text) override { replace(m_status, text); }
    void setStatusColour(StatusColour colour) override { m_colour = colour; }
    void setStatusDetail(const QString &detail) override { m_detail = detail; }
    void setDeviceCode(const QString &text) override { m_deviceCode = text; }
    void setChannelText(int n, QStringView text) override { replace(m_channels[std::size_t(n - 1)], text); }
    void setInputEnabled(bool) override {}
    void showSettings(const SettingsRecord &) override {}
    void showSettingsFileProblem(const QString &) override {}
    void setChannelStale(int, bool) override {}

private:
    static void replace(QString &shown, QStringView text)
    {
        shown.resize(0);
        shown.append(text);
    }

    QString m_status;
    StatusColour m_colour = StatusColour::Wait;
    QString m_detail;
    QString m_deviceCode;
    std::array<QString, Channels::kCount> m_channels;
};
