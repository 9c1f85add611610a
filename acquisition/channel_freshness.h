// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "device/channels.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <optional>

struct Clock;
class MonitorStream;
class MonitorView;

// Whether each channel's value is still current. With a sample time, a value is stale once its
// channel had no reading for two sampling cycles; whatever the sample time, every value goes stale
// when the port fails or closes or a new search starts. A stale value stays stale until its
// channel has a reading again. A channel that never had a reading is neither.
class ChannelFreshness : public QObject
{
    Q_OBJECT

public:
    ChannelFreshness(MonitorView &view, MonitorStream &stream, const Clock &clock, QObject *parent = nullptr);

    // A sample time above 0 ages the values; 0 or less leaves them current until the port goes.
    void setSampleTime(int sampleTime);
    // A reading of the channel arrived at `utcMs` on the wall clock, `steadyMs` on the steady one.
    void readingTaken(int channel, qint64 utcMs, qint64 steadyMs)
    {
        Reading &reading = m_readings[std::size_t(channel - 1)];
        reading.utcMs = utcMs;
        reading.steadyMs = steadyMs;
        if (reading.stale)
            setStale(channel, false);
    }
    // The port failed or closed, or a new search starts.
    void markAllStale();

    // The check timer's tick: values older than two sampling cycles turn stale.
    void tick();
    // For tests that call tick() themselves.
    void setDrivenByHand(bool byHand);

    bool isStale(int channel) const { return m_readings[std::size_t(channel - 1)].stale; }
    // When the channel's last reading arrived (wall clock); none before the first.
    std::optional<qint64> lastReadingUtcMs(int channel) const;

private:
    struct Reading
    {
        std::optional<qint64> utcMs;
        qint64 steadyMs = 0;
        bool stale = false;
    };

    qint64 steadyNow() const;
    void setStale(int channel, bool stale);

    MonitorView &m_view;
    MonitorStream &m_stream;
    const Clock &m_clock;
    std::array<Reading, Channels::kCount> m_readings;
    qint64 m_staleAfterMs = 0; // 0: values do not age
    QTimer m_checkTimer;
};
