// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "channel_values.h"

#include "channel_freshness.h"
#include "clock.h"
#include "monitor_stream.h"
#include "monitor_view.h"
#include "value_text.h"

#include <QLocale>

#include <cmath>
#include <limits>

ChannelValues::ChannelValues(MonitorView &view, ChannelFreshness &freshness, MonitorStream &stream, const Clock &clock)
    : m_view(view)
    , m_freshness(freshness)
    , m_stream(stream)
    , m_clock(clock)
{
    const QString point = QLocale().decimalPoint();
    // Only the first character of the locale's decimal point is used; an empty one falls back to
    // '.'.
    m_decimalPoint = point.isEmpty() ? QLatin1Char('.') : point.front();
    m_text.reserve(32);
}

bool ChannelValues::store(int channel, double x, bool hasNumber)
{
    if (!Channels::isValid(channel))
        return false;
    // The negated test also refuses NaN, because every comparison with NaN is false; infinity is
    // refused as well. In either case nothing is changed.
    if (!(std::fabs(x) <= double(std::numeric_limits<float>::max())))
        return false;
    const float value = float(x);
    m_values[std::size_t(channel - 1)] = value;
    // resize(0) keeps the buffer's capacity, so a line does not allocate.
    m_text.resize(0);
    appendValueText(value, m_decimalPoint, m_text);
    m_view.setChannelText(channel, m_text);
    const Moment now = moment();
    // A stale channel turns fresh before its reading is handed on, so that the record tells it in
    // that order.
    m_freshness.readingTaken(channel, now.utcMs, now.steadyMs);
    m_stream.reading(now.utcMs, channel, value, hasNumber);
    return true;
}

ChannelValues::Moment ChannelValues::moment()
{
    // While a read is held, every reading after the first reuses that first reading's moment.
    if (m_heldTime)
        return *m_heldTime;
    const Moment now{m_clock.utcMs(), m_clock.steadyMs()};
    // Only the first call after holdTime() captures the clocks; releaseTime() clears the held
    // moment.
    if (m_holdingTime)
        m_heldTime = now;
    return now;
}
