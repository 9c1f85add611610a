#pragma once

#include "device/channels.h"

#include <QChar>
#include <QString>

#include <array>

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
    // precision is refused: the stored value and the display keep their old content.
    bool store(int channel, double x);

    // The last value of channel 1 to 8; 0 before the first reading.
    float value(int channel) const { return m_values[std::size_t(channel - 1)]; }

private:
    MonitorView &m_view;
    ChannelFreshness &m_freshness;
    MonitorStream &m_stream;
    const Clock &m_clock;
    std::array<float, Channels::kCount> m_values{};
    QChar m_decimalPoint;
    QString m_text; // reused for every value: no allocation per line
};
