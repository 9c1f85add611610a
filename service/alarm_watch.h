// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "acquisition/monitor_observer.h"
#include "alarm/alarm_settings.h"
#include "alarm/channel_alarm.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

// The owner of every channel's alarm: it hands each alarm the channel's readings, its lost data
// (stale, or a line without a number) and the acknowledgements, and asks it again at the time it
// said with one timer of its own, so that an on-delay ends on time when the instrument is read
// only every so often. Every alarm starts normal: nothing is carried over from an earlier run.
class AlarmWatch : public QObject, public MonitorObserver
{
    Q_OBJECT

public:
    // The wall clock, in milliseconds since 1970 UTC: the time of acknowledgements and of asking.
    using Clock = std::function<qint64()>;

    explicit AlarmWatch(QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setLimits(const AlarmSettings::ChannelLimits &limits);

    // Channel 1 to 8; nothing happens when nothing waits for it.
    void acknowledge(int channel);
    void acknowledgeAll();

    const ChannelAlarm &alarm(int channel) const { return m_alarms[std::size_t(channel - 1)]; }
    // Whether any alarm waits for an acknowledgement.
    bool anyWaiting() const;

    // The timer's tick: on-delays that have ended raise their alarms.
    void onDue();
    // When the timer fires next; nothing while no on-delay runs.
    std::optional<qint64> nextDueMs() const;

    // MonitorObserver
    void readingTaken(qint64 utcMs, int channel, float value) override;
    void readingWithoutNumber(qint64 utcMs, int channel, float value) override;
    void eventHappened(qint64 utcMs, const MonitorEvent &event) override;
    void settingsApplied(const SettingsRecord &) override {}

signals:
    // What an alarm did, in order.
    void alarmEvent(int channel, const AlarmEvent &event);
    // An alarm's state changed (after its events), or its limits did.
    void alarmChanged(int channel);

private:
    void changed(int channel, const AlarmState &before, const ChannelAlarm::Events &events);
    void schedule();

    std::array<ChannelAlarm, Channels::kCount> m_alarms;
    Clock m_clock;
    QTimer m_timer;
    std::optional<qint64> m_scheduledMs;
};
