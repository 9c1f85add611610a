// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "alarm_limits.h"

#include <QtGlobal>

#include <limits>
#include <optional>
#include <vector>

// Which limit an alarm is about.
enum class AlarmSide { None, Low, High };

// Where a channel's alarm stands.
enum class AlarmCondition {
    Normal,                // inside its limits, or no limits
    Unacknowledged,        // beyond a limit, nobody has acknowledged it yet
    Acknowledged,          // beyond a limit, acknowledged
    ClearedUnacknowledged, // a latched alarm back inside, waiting for its acknowledgement
};

struct AlarmState
{
    AlarmCondition condition = AlarmCondition::Normal;
    AlarmSide side = AlarmSide::None; // None exactly when the condition is Normal
    // The channel has no usable value now (stale, or a line without a number) while in alarm: the
    // alarm stands as it was, since silence is no evidence that the value came back.
    bool noData = false;
    qint64 sinceMs = 0; // when the condition last changed (the machine's clock)

    bool isActive() const
    {
        return condition == AlarmCondition::Unacknowledged || condition == AlarmCondition::Acknowledged;
    }
    bool waitsForAcknowledgement() const
    {
        return condition == AlarmCondition::Unacknowledged || condition == AlarmCondition::ClearedUnacknowledged;
    }

    friend bool operator==(const AlarmState &, const AlarmState &) = default;
};

// Something a channel's alarm did, for the record, the log and the broker.
struct AlarmEvent
{
    enum class Kind { RaisedHigh, RaisedLow, Acknowledged, Cleared, NoData };

    Kind kind;
    qint64 atMs = 0;
    // The value the event is about: the one that raised or cleared the alarm, or the last one
    // known when it was acknowledged or lost its data; empty when there has been none.
    std::optional<float> value;

    friend bool operator==(const AlarmEvent &, const AlarmEvent &) = default;
};

// The alarm of one channel, as process-alarm practice has it: a limit on each side, a deadband
// for clearing, an on-delay for rising, acknowledgement and latching. It is pure: it has no timer
// and reads no clock. It is told of readings, of readings lost and of acknowledgements, each with
// its time in milliseconds on one clock that does not run backwards, and says what changed. While
// an on-delay runs it says when it must be asked again (advance()) for the alarm to rise on time
// even when no reading comes.
class ChannelAlarm
{
public:
    using Events = std::vector<AlarmEvent>;

    // New limits take effect at once: the last value is judged again by them, so an alarm whose
    // limit moved past the value clears (by the deadband rules) and one now beyond a limit begins
    // its on-delay.
    Events setLimits(const AlarmLimits &limits, qint64 nowMs);
    // A reading of the channel. A NaN or an infinity is no reading: it counts as lost data.
    Events reading(qint64 nowMs, float value);
    // The usual reading of a flood, taken at the cost of a few comparisons when it changes nothing
    // but the last value: a normal alarm with no on-delay running and a value inside both limits,
    // and (out of line) an on-delay that goes on or an active alarm whose value stays beyond its
    // limit. False, taking nothing, for any other reading, which then goes to reading().
    bool takeQuietReading(qint64 nowMs, float value)
    {
        if (m_state.condition == AlarmCondition::Normal && m_pendingSide == AlarmSide::None) {
            if (!(value <= m_highAsReading && value >= m_lowAsReading)) // a NaN fails both
                return false;
        } else if (!staysBeyond(nowMs, value)) {
            return false;
        }
        m_value = value;
        m_lastKnown = value;
        return true;
    }
    // The channel has no usable value any more (it turned stale, or its line had no number).
    Events dataLost(qint64 nowMs);
    // Someone acknowledged the alarm; nothing happens when nothing waits for it.
    Events acknowledge(qint64 nowMs);
    // The owner's timer: an on-delay that ended by now raises the alarm.
    Events advance(qint64 nowMs);

    // When advance() must be called next; empty while no on-delay runs.
    std::optional<qint64> nextDueMs() const;

    const AlarmState &state() const { return m_state; }
    const AlarmLimits &limits() const { return m_limits; }
    // The limit the alarm is about (the active side's), if it has one.
    std::optional<double> limit() const;
    std::optional<float> lastValue() const { return m_value; }

private:
    // Which limit `value` is beyond, if any.
    AlarmSide beyond(float value) const;
    // Whether `value` leaves an on-delay running, short of its end, or an active alarm as it is.
    bool staysBeyond(qint64 nowMs, float value) const;
    // Whether `value` is back inside the limit of `side` by the deadband.
    bool backInside(AlarmSide side, float value) const;
    void judge(qint64 nowMs, Events &events);
    void raise(qint64 nowMs, AlarmSide side, Events &events);
    void setCondition(AlarmCondition condition, AlarmSide side, qint64 nowMs);

    AlarmLimits m_limits;
    // The limits as the floats readings are compared with; infinities where there is none.
    float m_highAsReading = std::numeric_limits<float>::infinity();
    float m_lowAsReading = -std::numeric_limits<float>::infinity();
    AlarmState m_state;
    std::optional<float> m_value; // the last usable reading, empty while data is lost
    std::optional<float> m_lastKnown; // the last usable reading ever, for events without data
    // The on-delay: since when the value has stayed beyond this side's limit.
    AlarmSide m_pendingSide = AlarmSide::None;
    qint64 m_pendingSinceMs = 0;
};
