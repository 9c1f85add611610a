// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "channels.h"

#include <QByteArrayView>

#include <iterator>

// The commands the monitor sends to the instrument. Each ends in one carriage return; no line feed
// is ever sent.
namespace Commands {

// Asks the instrument for the name of the application it runs.
inline constexpr QByteArrayView kIdentifyQuery{"I?\r"};
// Asks for a reading: the instrument answers a line per channel.
inline constexpr QByteArrayView kSampleRequest{"RKA\r"};

// Sets a channel to zero. Only the shown channels can be reset; any other channel gives an empty
// command.
constexpr QByteArrayView channelReset(int channel)
{
    constexpr QByteArrayView resets[] = {"C01=0\r", "C02=0\r", "C03=0\r", "C04=0\r"};
    static_assert(std::size(resets) == Channels::kShownCount);
    return channel >= 1 && channel <= Channels::kShownCount ? resets[channel - 1] : QByteArrayView{};
}

} // namespace Commands
