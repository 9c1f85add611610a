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
    m_decimalPoint = point.isEmpty() ? QLatin1Char('.') : point.front();
    m_text.reserve(32);
}

bool ChannelValues::store(int channel, double x)
{
    if (!Channels::isValid(channel))
        return false;
    if (!(std::fabs(x) <= double(std::numeric_limits<float>::max())))
        return false;
    const float value = float(x);
    m_values[std::size_t(channel - 1)] = value;
    m_text.resize(0);
    appendValueText(value, m_decimalPoint, m_text);
    m_view.setChannelText(channel, m_text);
    // A stale channel turns fresh before its reading is handed on, so that the record tells it in
    // that order.
    const qint64 now = m_clock.utcMs();
    m_freshness.readingTaken(channel, now);
    m_stream.reading(now, channel, value);
    return true;
}
