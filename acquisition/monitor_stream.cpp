// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_stream.h"

#include "clock.h"

#include <algorithm>

MonitorStream::MonitorStream(const Clock &clock)
    : m_clock(clock)
{
}

void MonitorStream::addObserver(MonitorObserver *observer)
{
    // Adding an observer that is already present does nothing, so each observer hears every
    // reading and event once.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void MonitorStream::removeObserver(MonitorObserver *observer)
{
    // Every occurrence is dropped; removing one never added leaves the list as it was.
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void MonitorStream::event(const MonitorEvent &event)
{
    // The clock is read once per event, so all observers get the same stamp.
    const qint64 now = m_clock.utcMs();
    for (MonitorObserver *observer : m_observers)
        observer->eventHappened(now, event);
}

void MonitorStream::settingsApplied(const SettingsRecord &settings)
{
    // Settings carry no stamp.
    for (MonitorObserver *observer : m_observers)
        observer->settingsApplied(settings);
}
