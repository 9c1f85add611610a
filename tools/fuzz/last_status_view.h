// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "acquisition/monitor_view.h"
#include "settings/settings_record.h"

#include <cstdio>
#include <cstdlib>

// A view that keeps only what is on screen now, so that a million received lines cost no memory,
// and that stops the run when the monitor addresses a channel that does not exist.
class LastStatusView final : public MonitorView
{
public:
    QString status;

    void setStatusText(QStringView text) override { status = text.toString(); }
    void setStatusColour(StatusColour) override {}
    void setStatusDetail(const QString &) override {}
    void setDeviceCode(const QString &) override {}
    void setChannelText(int channel, QStringView) override
    {
        if (!Channels::isValid(channel)) {
            std::fprintf(stderr, "value shown for channel %d\n", channel);
            std::abort();
        }
    }
    void setInputEnabled(bool) override {}
    void showSettings(const SettingsRecord &) override {}
    void showSettingsFileProblem(const QString &) override {}
    void setChannelStale(int, bool) override {}
};
