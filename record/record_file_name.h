// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QDate>
#include <QString>

// The name of a day's file in the record folder: "YYYY-MM-DD.csv". The writer, the reader and
// the trend's loader agree on it through this one place.
inline QString recordFileName(QDate day)
{
    return day.toString(Qt::ISODate) + QLatin1String(".csv");
}
