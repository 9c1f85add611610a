// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>

// The object name of one control of a row, "valueDisplay(3)": rows of controls are numbered from 1.
inline QString controlName(const char *row, int index)
{
    return QLatin1String(row) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}
