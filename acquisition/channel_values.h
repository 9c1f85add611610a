#pragma once

#include "device/channels.h"

#include <QChar>
#include <QString>

#include <array>

class MonitorView;

// The last value of each of the eight channels, in single precision, and their display texts.
class ChannelValues
{
public:
    explicit ChannelValues(MonitorView &view);

    // Stores x for channel 1 to 8 and shows it. A value beyond single precision is refused: the
    // stored value and the display keep their old content.
    bool store(int channel, double x);

    // The last value of channel 1 to 8; 0 before the first reading.
    float value(int channel) const { return m_values[std::size_t(channel - 1)]; }

private:
    MonitorView &m_view;
    std::array<float, Channels::kCount> m_values{};
    QChar m_decimalPoint;
    QString m_text; // reused for every value: no allocation per line
};
