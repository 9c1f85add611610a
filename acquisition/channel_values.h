// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "device/channels.h"

#include <QChar>
#include <QString>

#include <array>
#include <optional>

class ChannelFreshness;
class MonitorStream;
class MonitorView;
struct Clock;

// The last value of each of the eight channels, in single precision, and their display texts.
class ChannelValues
{
public:
    ChannelValues(MonitorView &view, ChannelFreshness &freshness, MonitorStream &stream, const Clock &clock);

    // Stores x for channel 1 to 8, shows it and hands it on as a reading. A value beyond single
    // precision is refused: the stored value and the display keep their old content. A line
    // without a number is stored and shown as 0 all the same, and handed on as such.
    bool store(int channel, double x, bool hasNumber = true);

    // The last value of channel 1 to 8; 0 before the first reading.
    float value(int channel) const { return m_values[std::size_t(channel - 1)]; }

    // The readings until releaseTime() arrived together, in one read of the port: they share the
    // moment of the first of them, so that a flood does not read both clocks for every line
    // (a tenth of the CPU of a line in a flood).
    void holdTime() { m_holdingTime = true; }
    void releaseTime()
    {
        m_holdingTime = false;
        m_heldTime.reset();
    }

private:
    struct Moment
    {
        qint64 utcMs = 0;
        qint64 steadyMs = 0;
    };

    // Now, or the moment held for the current read.
    Moment moment();

    MonitorView &m_view;
    ChannelFreshness &m_freshness;
    MonitorStream &m_stream;
    const Clock &m_clock;
    bool m_holdingTime = false;
    std::optional<Moment> m_heldTime;
    std::array<float, Channels::kCount> m_values{};
    QChar m_decimalPoint;
    QString m_text; // reused for every value: no allocation per line
};
