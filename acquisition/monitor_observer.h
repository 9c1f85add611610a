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
    virtual void eventHappened(qint64 utcMs, const MonitorEvent &event) = 0;
    virtual void settingsApplied(const SettingsRecord &settings) = 0;
};
