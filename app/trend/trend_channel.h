// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QColor>
#include <QString>

// A channel as the trend draws it: its number (1 to 8), the user's label and its display colour.
struct TrendChannel
{
    int channel = 0;
    QString label;
    QColor colour;
};
