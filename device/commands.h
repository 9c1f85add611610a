#pragma once

#include <QByteArrayView>

// The commands the monitor sends to the instrument. Each ends in one carriage return; no line feed
// is ever sent.
namespace Commands {

inline constexpr QByteArrayView IdentifyQuery{"I?\r"};
inline constexpr QByteArrayView SampleRequest{"RKA\r"};

// Only channels 1 to 4 can be reset; any other channel gives an empty command.
constexpr QByteArrayView ChannelReset(int channel)
{
    constexpr QByteArrayView resets[] = {"C01=0\r", "C02=0\r", "C03=0\r", "C04=0\r"};
    return channel >= 1 && channel <= 4 ? resets[channel - 1] : QByteArrayView{};
}

} // namespace Commands
