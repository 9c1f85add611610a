#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>

#include <array>

class MonitorView;

// The last value of each of the eight channels, in single precision, and their display texts.
class ChannelValues
{
public:
    static constexpr int kChannelCount = 8;

    explicit ChannelValues(MonitorView &view);

    // Stores x for channel 1 to 8 and shows it. A value beyond single precision is refused: the
    // stored value and the display keep their old content.
    bool ShowValue(int channel, double x);

    float MV(int channel) const { return m_MV[std::size_t(channel - 1)]; }

private:
    MonitorView &m_view;
    std::array<float, kChannelCount> m_MV{};
    QChar m_decimalPoint;
    QString m_text; // reused for every value: no allocation per line
};
