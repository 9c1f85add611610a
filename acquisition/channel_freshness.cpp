// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "channel_freshness.h"

#include "clock.h"
#include "monitor_stream.h"
#include "monitor_view.h"
#include "timing.h"

ChannelFreshness::ChannelFreshness(MonitorView &view, MonitorStream &stream, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_stream(stream)
    , m_clock(clock)
{
    // Only the interval is set here; setSampleTime starts the timer, and only for a positive
    // sample time.
    m_checkTimer.setInterval(Timing::kFreshnessCheck);
    connect(&m_checkTimer, &QTimer::timeout, this, &ChannelFreshness::tick);
}

qint64 ChannelFreshness::steadyNow() const
{
    return m_clock.steadyMs();
}

void ChannelFreshness::setDrivenByHand(bool byHand)
{
    // Changing the interval leaves the timer's running state unchanged.
    m_checkTimer.setInterval(byHand ? Timing::kDrivenByHand : Timing::kFreshnessCheck);
}

void ChannelFreshness::setSampleTime(int sampleTime)
{
    // Example: with a sample time of 10 ticks, the 8-tick window and a tick of 100 ms, the limit
    // is 2 × (10 + 8) × 100 = 3600 ms.
    if (sampleTime > 0) {
        // Two whole cycles: the request and the eight ticks the answers may take, twice.
        m_staleAfterMs = 2 * (qint64(sampleTime) + Timing::kSamplingWindowTicks)
                         * std::chrono::milliseconds(Timing::kSamplingTick).count();
        // A timer that is already running keeps its phase.
        Timing::startIfStopped(m_checkTimer);
    } else {
        m_staleAfterMs = 0;
        // With aging off, values that are already stale stay stale until their channel has a
        // reading again.
        m_checkTimer.stop();
    }
}

void ChannelFreshness::markAllStale()
{
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        const Reading &reading = m_readings[std::size_t(channel - 1)];
        // Only channels that have had a reading and are still fresh change, so each one gives one
        // Stale event and channels never read give none.
        if (reading.utcMs && !reading.stale)
            setStale(channel, true);
    }
}

void ChannelFreshness::tick()
{
    // Guards against a tick that arrives while aging is off, for example when tick() is called by
    // hand.
    if (m_staleAfterMs <= 0)
        return;
    const qint64 now = steadyNow();
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        const Reading &reading = m_readings[std::size_t(channel - 1)];
        // Ages are measured on the steady clock and must exceed the limit strictly.
        if (reading.utcMs && !reading.stale && now - reading.steadyMs > m_staleAfterMs)
            setStale(channel, true);
    }
}

std::optional<qint64> ChannelFreshness::lastReadingUtcMs(int channel) const
{
    // There is no range check: channel must be 1 to Channels::kCount.
    return m_readings[std::size_t(channel - 1)].utcMs;
}

void ChannelFreshness::setStale(int channel, bool stale)
{
    // The flag is stored first, then the view and the stream are told, so an isStale() call made
    // from them already sees the new state.
    m_readings[std::size_t(channel - 1)].stale = stale;
    m_view.setChannelStale(channel, stale);
    m_stream.event(MonitorEvent::ofChannel(stale ? MonitorEvent::Kind::Stale : MonitorEvent::Kind::Fresh, channel));
}
