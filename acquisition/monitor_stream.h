// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "event/monitor_event.h"
#include "monitor_observer.h"

#include <vector>

struct Clock;
struct SettingsRecord;

// Hands every reading and event of the monitor to its observers, stamped with the wall clock.
class MonitorStream
{
public:
    explicit MonitorStream(const Clock &clock);

    void addObserver(MonitorObserver *observer);
    void removeObserver(MonitorObserver *observer);

    void reading(qint64 utcMs, int channel, float value, bool hasNumber = true)
    {
        if (hasNumber) {
            for (MonitorObserver *observer : m_observers)
                observer->readingTaken(utcMs, channel, value);
        } else {
            for (MonitorObserver *observer : m_observers)
                observer->readingWithoutNumber(utcMs, channel, value);
        }
    }
    void event(const MonitorEvent &event);
    void settingsApplied(const SettingsRecord &settings);

private:
    const Clock &m_clock;
    std::vector<MonitorObserver *> m_observers;
};
