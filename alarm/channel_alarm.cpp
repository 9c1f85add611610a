// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "channel_alarm.h"

#include <cmath>
#include <limits>

namespace {

// Values arrive in single precision: a limit is compared as the float it would be had the
// instrument sent it, so a reading of exactly the limit's digits ("39.9") is at the limit, not
// a rounding error beyond it.
float asReading(double limit)
{
    return float(limit);
}

} // namespace

std::optional<double> ChannelAlarm::limit() const
{
    switch (m_state.side) {
    case AlarmSide::High:
        return m_limits.high;
    case AlarmSide::Low:
        return m_limits.low;
    case AlarmSide::None:
        break;
    }
    return std::nullopt;
}

std::optional<qint64> ChannelAlarm::nextDueMs() const
{
    if (m_pendingSide == AlarmSide::None)
        return std::nullopt;
    return m_pendingSinceMs + qint64(m_limits.delay.count());
}

AlarmSide ChannelAlarm::beyond(float value) const
{
    if (value > m_highAsReading)
        return AlarmSide::High;
    if (value < m_lowAsReading)
        return AlarmSide::Low;
    return AlarmSide::None;
}

bool ChannelAlarm::backInside(AlarmSide side, float value) const
{
    switch (side) {
    case AlarmSide::High:
        return !m_limits.high || value <= asReading(*m_limits.high - m_limits.deadband);
    case AlarmSide::Low:
        return !m_limits.low || value >= asReading(*m_limits.low + m_limits.deadband);
    case AlarmSide::None:
        break;
    }
    return true;
}

void ChannelAlarm::setCondition(AlarmCondition condition, AlarmSide side, qint64 nowMs)
{
    m_state.condition = condition;
    m_state.side = condition == AlarmCondition::Normal ? AlarmSide::None : side;
    m_state.sinceMs = nowMs;
    if (!m_state.isActive())
        m_state.noData = false;
}

void ChannelAlarm::raise(qint64 nowMs, AlarmSide side, Events &events)
{
    m_pendingSide = AlarmSide::None;
    setCondition(AlarmCondition::Unacknowledged, side, nowMs);
    events.push_back({side == AlarmSide::High ? AlarmEvent::Kind::RaisedHigh : AlarmEvent::Kind::RaisedLow, nowMs,
                      m_lastKnown});
}

void ChannelAlarm::judge(qint64 nowMs, Events &events)
{
    if (!m_value)
        return;
    const float value = *m_value;
    if (m_state.isActive()) {
        if (!backInside(m_state.side, value)) {
            m_pendingSide = AlarmSide::None;
            return;
        }
        const bool waits = m_state.condition == AlarmCondition::Unacknowledged && m_limits.latched;
        setCondition(waits ? AlarmCondition::ClearedUnacknowledged : AlarmCondition::Normal, m_state.side, nowMs);
        events.push_back({AlarmEvent::Kind::Cleared, nowMs, m_lastKnown});
        // Back inside one limit may well be beyond the other: that is judged below, as from normal.
    }

    const AlarmSide side = beyond(value);
    if (side == AlarmSide::None) {
        m_pendingSide = AlarmSide::None;
        return;
    }
    // A wall clock set back must not stretch the on-delay without end.
    if (side != m_pendingSide || nowMs < m_pendingSinceMs) {
        m_pendingSide = side;
        m_pendingSinceMs = nowMs;
    }
    if (nowMs >= *nextDueMs())
        raise(nowMs, side, events);
}

ChannelAlarm::Events ChannelAlarm::setLimits(const AlarmLimits &limits, qint64 nowMs)
{
    Events events;
    m_limits = limits;
    m_highAsReading = limits.high ? asReading(*limits.high) : std::numeric_limits<float>::infinity();
    m_lowAsReading = limits.low ? asReading(*limits.low) : -std::numeric_limits<float>::infinity();
    if (!limits.isSet()) {
        // Without limits there is nothing to be in alarm about, nor anything to acknowledge.
        m_pendingSide = AlarmSide::None;
        if (m_state.isActive())
            events.push_back({AlarmEvent::Kind::Cleared, nowMs, m_lastKnown});
        if (m_state.condition != AlarmCondition::Normal)
            setCondition(AlarmCondition::Normal, AlarmSide::None, nowMs);
        return events;
    }
    judge(nowMs, events);
    return events;
}

bool ChannelAlarm::staysBeyond(qint64 nowMs, float value) const
{
    if (!std::isfinite(value))
        return false; // lost data
    if (m_state.condition == AlarmCondition::Normal)
        return m_pendingSide != AlarmSide::None && beyond(value) == m_pendingSide && nowMs >= m_pendingSinceMs
               && nowMs < *nextDueMs();
    return m_state.isActive() && !m_state.noData && m_pendingSide == AlarmSide::None
           && !backInside(m_state.side, value);
}

ChannelAlarm::Events ChannelAlarm::reading(qint64 nowMs, float value)
{
    if (!std::isfinite(value))
        return dataLost(nowMs);
    Events events;
    m_value = value;
    m_lastKnown = value;
    m_state.noData = false;
    judge(nowMs, events);
    return events;
}

ChannelAlarm::Events ChannelAlarm::dataLost(qint64 nowMs)
{
    Events events;
    m_value.reset();
    // An on-delay needs the value to stay beyond the limit the whole time; unseen, it did not.
    m_pendingSide = AlarmSide::None;
    if (m_state.isActive() && !m_state.noData) {
        m_state.noData = true;
        events.push_back({AlarmEvent::Kind::NoData, nowMs, m_lastKnown});
    }
    return events;
}

ChannelAlarm::Events ChannelAlarm::acknowledge(qint64 nowMs)
{
    Events events;
    switch (m_state.condition) {
    case AlarmCondition::Unacknowledged:
        setCondition(AlarmCondition::Acknowledged, m_state.side, nowMs);
        break;
    case AlarmCondition::ClearedUnacknowledged:
        setCondition(AlarmCondition::Normal, AlarmSide::None, nowMs);
        break;
    case AlarmCondition::Normal:
    case AlarmCondition::Acknowledged:
        return events;
    }
    events.push_back({AlarmEvent::Kind::Acknowledged, nowMs, m_lastKnown});
    return events;
}

ChannelAlarm::Events ChannelAlarm::advance(qint64 nowMs)
{
    Events events;
    if (m_pendingSide == AlarmSide::None || !m_value)
        return events;
    if (nowMs < m_pendingSinceMs)
        m_pendingSinceMs = nowMs;
    else if (nowMs >= *nextDueMs())
        raise(nowMs, m_pendingSide, events);
    return events;
}
