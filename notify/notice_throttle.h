// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "alarm/alarm_rise.h"
#include "device/channels.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

// A desktop notification about alarms that rose.
struct Notice
{
    QString summary;
    QString body;
    AlarmPriority priority = AlarmPriority::Alarm; // the most urgent of the alarms it names

    friend bool operator==(const Notice &, const Notice &) = default;
};

// Decides which risen alarms become notifications, so that a value that hovers at its limit does
// not flood the desktop: a channel is named at most once a minute, and alarms that rise together
// share one notice. Pure: its owner tells it the times and asks it again when it says.
class NoticeThrottle
{
public:
    // A channel named in a notice is left out of any other for this long.
    static constexpr std::chrono::milliseconds kPerChannel{60'000};
    // Rises within this time of the first count as rising together. The instrument's answer (eight
    // lines at 9600 baud) takes about a tenth of it, and an on-delay that several channels share
    // ends in one tick.
    static constexpr std::chrono::milliseconds kTogether{1'000};

    // An alarm rose; dropped when its channel was named too lately or already waits.
    void add(qint64 nowMs, const AlarmRise &rise);
    // When take() has a notice to give; empty while nothing waits.
    std::optional<qint64> dueMs() const;
    // The notice for the rises gathered, once they are due; nothing before.
    std::optional<Notice> take(qint64 nowMs);

private:
    std::vector<AlarmRise> m_gathered;
    qint64 m_firstGatheredMs = 0;
    std::array<std::optional<qint64>, Channels::kCount> m_lastNamedMs{};
};
