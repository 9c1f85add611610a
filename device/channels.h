// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

// The instrument reports up to eight channels, numbered from 1 ("C01=" to "C08="). The first four
// are the ones the window shows, and the only ones the instrument can reset; the others are kept up
// to date and saved with their labels, but never shown.
namespace Channels {

inline constexpr int kCount = 8;
inline constexpr int kShownCount = 4;

constexpr bool isValid(int channel)
{
    return channel >= 1 && channel <= kCount;
}

constexpr bool isShown(int channel)
{
    return channel >= 1 && channel <= kShownCount;
}

} // namespace Channels
