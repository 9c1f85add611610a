// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "alarm_periods.h"
#include "channel_history.h"

#include "event/monitor_event.h"

#include <QObject>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

class OlderReadings;

// Every channel's readings in memory, with the breaks where no line may be drawn: what the
// trend draws and exports. Live readings come in as they are read; older ones from the record
// files join later (see HistoryLoader) in front of them. Cheap enough to take every reading of a
// flood: an append is a few comparisons and, at most, a point written.
class ReadingHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int kChannelCount = 8;

    // `liveSinceUtcMs` is when this run started taking readings: rows of the record files from
    // then on are this run's own and are already here, so mergeOlder() leaves them out.
    explicit ReadingHistory(qint64 liveSinceUtcMs, QObject *parent = nullptr);

    // A reading of channel 1 to 8. A channel out of range or a value that is not a finite number
    // is ignored.
    void append(int channel, qint64 utcMs, float value);
    // No line from the last reading of the channel (or of every channel) to the next one.
    void breakLine(int channel, qint64 utcMs);
    void breakAll(qint64 utcMs);
    // Breaks the lines the event says (see EventKinds); an alarm's event starts or ends its period.
    void applyEvent(qint64 utcMs, const MonitorEvent &event);

    // Puts readings from the record where they belong in time, before, between or after earlier
    // ones from the record, always before the live start. Only what falls outside every stretch
    // read before is taken, so a file read twice adds nothing the second time; breaks separate
    // each newly read part from what is on either side of it, since nothing says the two join.
    void mergeOlder(const OlderReadings &older);
    // Whether `utcMs` lies in a stretch of time already read from the record.
    bool wasRead(qint64 utcMs) const;

    const ChannelHistory &channel(int channel) const { return m_channels[index(channel)]; }
    // When the channel's alarm was active, from the record and from this run: an alarm of this run
    // that is still active runs to the newest reading.
    std::vector<AlarmPeriods::Period> alarmPeriods(int channel) const { return m_alarmPeriods.periods(channel); }
    qint64 liveSinceUtcMs() const { return m_liveSinceUtcMs; }
    // The earliest and the newest point of any channel.
    std::optional<qint64> earliestUtcMs() const;
    std::optional<qint64> newestUtcMs() const;
    // Counts every change, so that a view can tell whether it is out of date.
    quint64 revision() const { return m_revision; }

    static bool isChannel(int channel) { return channel >= 1 && channel <= kChannelCount; }

Q_SIGNALS:
    // Something was added. Emitted for every reading of a flood: connect it to something cheap
    // (a PaintPacer), not to a repaint.
    void changed();

private:
    static std::size_t index(int channel) { return std::size_t(channel - 1); }
    void touch()
    {
        ++m_revision;
        Q_EMIT changed();
    }

    qint64 m_liveSinceUtcMs;
    std::array<ChannelHistory, kChannelCount> m_channels;
    AlarmPeriods m_alarmPeriods;
    quint64 m_revision = 0;
    // The stretches of time merged from the record, in time order and apart from one another.
    std::vector<std::pair<qint64, qint64>> m_readSpans;
};
