// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "status_report.h"

#include <QString>
#include <QStringView>

struct SettingsRecord;

// What the monitor shows. The window implements it; tests implement it to watch the monitor
// without a widget. Views passed in are valid for the call only.
class MonitorView
{
public:
    virtual ~MonitorView() = default;

    // Shows one change of the status: its colour first (when it sets one), its text and an
    // alarm's reason through the calls below, then the whole report to statusReported().
    void showStatus(const StatusReport &report)
    {
        if (report.colour)
            setStatusColour(*report.colour);
        if (report.kind != StatusReport::Kind::SamplingPhase)
            setStatusText(report.text);
        if (report.kind == StatusReport::Kind::Alarm)
            setStatusDetail(report.reason);
        statusReported(report);
    }
    // The change just shown, whole, for a view that reports rather than draws (a log).
    virtual void statusReported(const StatusReport &) {}

    // The status line: text and colour are set independently; a text set without a colour keeps
    // the last colour. Any colour but Alarm clears the detail.
    virtual void setStatusText(QStringView text) = 0;
    virtual void setStatusColour(StatusColour colour) = 0;
    // The reason behind the current status, for its tooltip: the device and the system's words.
    virtual void setStatusDetail(const QString &detail) = 0;

    virtual void setDeviceCode(const QString &text) = 0;
    virtual void setChannelText(int channel, QStringView text) = 0;
    // The channel's value is no longer current (or is again).
    virtual void setChannelStale(int channel, bool stale) = 0;

    // Locks or releases the window's input (clicks and typing) while a sample is taken.
    virtual void setInputEnabled(bool enabled) = 0;

    // Shows the settings just loaded: the settings fields, the channel captions and labels.
    virtual void showSettings(const SettingsRecord &record) = 0;
    // What the last load could not take from the settings file (the file itself, or parts of it),
    // shown until the next save; empty when it took everything.
    virtual void showSettingsFileProblem(const QString &problem) = 0;
};
