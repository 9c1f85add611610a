// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "alarm_watch.h"

#include "event/monitor_event.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

// The clock starts as the system wall time, and setClock can replace it. Every time this class
// reads (acknowledgements, ends of on-delays, the timer's interval) comes from it, so a test clock
// steers them all.
AlarmWatch::AlarmWatch(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // Single-shot: schedule() arms it afresh for each earliest due time, so it never fires again
    // on its own after serving one.
    m_timer.setSingleShot(true);
    // An on-delay is a promise in seconds: a coarse timer could end it late by a twentieth.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AlarmWatch::onDue);
}

// Channels whose limits are unchanged are skipped, so their state and signals stay untouched. Each
// changed channel is judged at the same `now`.
void AlarmWatch::setLimits(const AlarmSettings::ChannelLimits &limits)
{
    const qint64 now = m_clock();
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        ChannelAlarm &alarm = m_alarms[std::size_t(channel - 1)];
        const AlarmLimits &wanted = limits[std::size_t(channel - 1)];
        if (alarm.limits() == wanted)
            continue;
        const AlarmState before = alarm.state();
        const ChannelAlarm::Events events = alarm.setLimits(wanted, now);
        changed(channel, before, events);
        // changed() emits alarmChanged only when the state moved. This covers a move of the limits
        // alone, so each changed channel gets exactly one alarmChanged.
        if (alarm.state() == before)
            emit alarmChanged(channel); // the limits shown changed all the same
    }
    // Once after the loop, because new limits can start or cancel an on-delay on any channel.
    schedule();
}

void AlarmWatch::acknowledge(int channel)
{
    // Channels outside 1 to kCount are dropped. The request can arrive from the publisher's
    // acknowledge request, not only from the window.
    if (!Channels::isValid(channel))
        return;
    ChannelAlarm &alarm = m_alarms[std::size_t(channel - 1)];
    const AlarmState before = alarm.state();
    changed(channel, before, alarm.acknowledge(m_clock()));
}

void AlarmWatch::acknowledgeAll()
{
    const qint64 now = m_clock();
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        ChannelAlarm &alarm = m_alarms[std::size_t(channel - 1)];
        const AlarmState before = alarm.state();
        changed(channel, before, alarm.acknowledge(now));
    }
}

bool AlarmWatch::anyWaiting() const
{
    return std::any_of(m_alarms.begin(), m_alarms.end(),
                       [](const ChannelAlarm &alarm) { return alarm.state().waitsForAcknowledgement(); });
}

// The earliest due time over all channels, or nothing when no alarm reports one. For example, due
// times 5000 and 3000 give 3000.
std::optional<qint64> AlarmWatch::nextDueMs() const
{
    std::optional<qint64> earliest;
    for (const ChannelAlarm &alarm : m_alarms) {
        if (const std::optional<qint64> due = alarm.nextDueMs(); due && (!earliest || *due < *earliest))
            earliest = due;
    }
    return earliest;
}

void AlarmWatch::onDue()
{
    const qint64 now = m_clock();
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        ChannelAlarm &alarm = m_alarms[std::size_t(channel - 1)];
        const AlarmState before = alarm.state();
        changed(channel, before, alarm.advance(now));
    }
    // Forgetting the served time makes schedule() arm the timer again even when the next due time
    // equals the one just handled.
    m_scheduledMs.reset();
    schedule();
}

void AlarmWatch::readingTaken(qint64 utcMs, int channel, float value)
{
    // Called for every reading of a flood: the usual reading changes nothing and costs a few
    // comparisons (about a fifth of the bare line path before it took the quiet way). Channels
    // without limits keep their last value too, to be judged at once when limits are set.
    ChannelAlarm &alarm = m_alarms[std::size_t(channel - 1)];
    if (alarm.takeQuietReading(utcMs, value))
        return;
    const AlarmState before = alarm.state();
    // Kept so that the timer is rearmed only when this reading started, moved or ended an
    // on-delay, not on every reading.
    const std::optional<qint64> dueBefore = alarm.nextDueMs();
    const ChannelAlarm::Events events = alarm.reading(utcMs, value);
    // Nothing is emitted when the reading neither produced events nor moved the state.
    if (!events.empty() || !(alarm.state() == before))
        changed(channel, before, events);
    if (alarm.nextDueMs() != dueBefore)
        schedule();
}

void AlarmWatch::readingWithoutNumber(qint64 utcMs, int channel, float)
{
    ChannelAlarm &alarm = m_alarms[std::size_t(channel - 1)];
    const AlarmState before = alarm.state();
    changed(channel, before, alarm.dataLost(utcMs));
    schedule();
}

void AlarmWatch::eventHappened(qint64 utcMs, const MonitorEvent &event)
{
    if (event.kind != MonitorEvent::Kind::Stale || !Channels::isValid(event.channel))
        return;
    ChannelAlarm &alarm = m_alarms[std::size_t(event.channel - 1)];
    const AlarmState before = alarm.state();
    changed(event.channel, before, alarm.dataLost(utcMs));
    schedule();
}

// Events go out in their order before alarmChanged, so a listener to alarmChanged sees the state
// after all of them.
void AlarmWatch::changed(int channel, const AlarmState &before, const ChannelAlarm::Events &events)
{
    for (const AlarmEvent &event : events)
        emit alarmEvent(channel, event);
    if (!(alarm(channel).state() == before))
        emit alarmChanged(channel);
}

void AlarmWatch::schedule()
{
    const std::optional<qint64> due = nextDueMs();
    // The same due time as before: the running timer already points at it, so it is left running.
    if (due == m_scheduledMs)
        return;
    m_scheduledMs = due;
    if (!due) {
        m_timer.stop();
        return;
    }
    // The delay is clamped. A due time already past gives 0 and fires on the next turn of the
    // event loop, and a delay beyond int's range is capped at its maximum. For example, a due time
    // 1500 ms after now arms a 1500 ms timer.
    m_timer.start(int(std::clamp<qint64>(*due - m_clock(), 0, std::numeric_limits<int>::max())));
}
