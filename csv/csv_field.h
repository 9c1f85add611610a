// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The fields of the monitor's CSV: text as RFC 4180 quotes it, in UTF-8, and numbers as the
// shortest text that reads back to the same single-precision value, with '.' as the decimal point
// whatever the locale.
namespace CsvField {

// Room putNumber() needs at most.
inline constexpr qsizetype kNumberRoom = 32;

// A field quoted only when it holds a comma, a quote or a line break.
void appendText(QByteArray &out, QByteArrayView utf8);
QByteArray text(const QString &text);

// Writes the number at `at` (with kNumberRoom before `end`) and returns where it ends.
char *putNumber(char *at, char *end, float value);
QByteArray number(float value);

} // namespace CsvField
