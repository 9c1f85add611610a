// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QtGlobal>

struct MonitorEvent;
struct SettingsRecord;

// What leaves the monitor's core for the record, the publisher and the trend: every reading that
// reaches a channel and every event, each stamped with the wall clock, and the settings each time
// they are applied (the labels readings are filed under).
class MonitorObserver
{
public:
    virtual ~MonitorObserver() = default;
    // Called for every reading of a flood: keep it cheap.
    virtual void readingTaken(qint64 utcMs, int channel, float value) = 0;
    // A channel line without a number ("C01=ERR"): it is shown as `value` (0), and recorded and
    // drawn as such unless an observer knows better. The alarms take it for lost data.
    virtual void readingWithoutNumber(qint64 utcMs, int channel, float value)
    {
        readingTaken(utcMs, channel, value);
    }
    virtual void eventHappened(qint64 utcMs, const MonitorEvent &event) = 0;
    virtual void settingsApplied(const SettingsRecord &settings) = 0;
};
