// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "event/monitor_event.h"

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// The stretches of time in which each channel's alarm was active, rebuilt from the events that
// the record (or this run) holds, taken in time order: an alarm is active from its `alarm high`
// or `alarm low` to its `alarm cleared`. `alarm no data` leaves it active, and an acknowledgement
// changes nothing here: a latched alarm that waits for one after its clear is no longer beyond its
// limit. Every run starts with its alarms normal, so an alarm also ends with its run: at `stopped`,
// or at the last moment seen before the next `started` when the run ended without a word.
class AlarmPeriods
{
public:
    static constexpr int kChannelCount = 8;

    struct Period
    {
        qint64 fromUtcMs = 0;
        qint64 toUtcMs = 0;

        friend bool operator==(const Period &, const Period &) = default;
    };

    // What follows is a part read on its own: a record file, or this run. An alarm seen active in
    // it without its rise (its clear or its "no data" comes first) was active from the part's
    // first moment on, since its rise lies before what was read.
    void startPart();
    // A moment of the part, a reading or any row of the record: an alarm still active runs to the
    // newest of them. Called for every reading of a flood, so it costs a comparison while no alarm
    // is active.
    void passTime(qint64 utcMs)
    {
        if (!m_partStartUtcMs)
            m_partStartUtcMs = utcMs;
        if (m_activeCount > 0)
            extendActive(utcMs);
    }
    // An event of the part, in time order. False when it changed no period: any event other than
    // an alarm's or a run's start or end, or one that repeats what is known.
    bool take(qint64 utcMs, const MonitorEvent &event);
    // Adds the periods of another part (its alarms still active end where it ends); periods that
    // overlap or touch become one, so reading the same file twice adds nothing. False when it had
    // none.
    bool merge(const AlarmPeriods &other);

    // Channel 1 to 8, in time order, the one still active (if any) last. Empty for any other number.
    std::vector<Period> periods(int channel) const;

private:
    static bool isChannel(int channel) { return channel >= 1 && channel <= kChannelCount; }
    static std::size_t index(int channel) { return std::size_t(channel - 1); }
    void extendActive(qint64 utcMs);
    bool open(int channel, qint64 fromUtcMs, qint64 atUtcMs);
    bool end(int channel, qint64 toUtcMs);
    bool endAll(std::optional<qint64> toUtcMs);

    std::array<std::vector<Period>, kChannelCount> m_ended;
    std::array<std::optional<Period>, kChannelCount> m_active;
    int m_activeCount = 0;
    std::optional<qint64> m_partStartUtcMs;
};
