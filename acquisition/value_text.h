// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QLocale>
#include <QString>

// A channel value as the displays show it: general form with at most seven significant digits, no
// trailing zeros, "0" before the separator of a fraction, the locale's decimal separator, and an
// exponent ("1.234568E+07") only where seven digits do not reach.
QString valueText(float value, const QLocale &locale = QLocale());

// The same, appended to `out` without a temporary: the per-line path of a fast instrument.
void appendValueText(float value, QChar decimalPoint, QString &out);
