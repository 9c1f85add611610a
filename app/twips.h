// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QRect>

// Places are given in twips, 1/1440 inch: 15 twips make one pixel at 96 dots per inch. Qt scales
// these logical pixels on high-density screens.
inline constexpr int kTwipsPerPixel = 15;

constexpr QRect twipsRect(int x, int y, int width, int height)
{
    return {x / kTwipsPerPixel, y / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel};
}
