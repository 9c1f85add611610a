// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArrayView>

// Reads the number at the front of a text, the way the instrument writes its values: blanks, tabs
// and line feeds are dropped wherever they stand; then an optional sign, digits with an optional
// "." and fraction, and an optional exponent introduced by E or D in either case. Reading stops at
// the first character that does not fit and gives what was read so far; no digits at all give 0.
// The decimal separator is always ".", whatever the user's locale. It never fails: a magnitude
// beyond double precision gives an infinity of the right sign. `hasDigits`, when given, tells
// whether there were any digits, that is whether the 0 of a text without them was read or made up.
double readNumberPrefix(QByteArrayView text, bool *hasDigits = nullptr);
