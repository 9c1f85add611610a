// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "csv_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

bool needsQuotes(QByteArrayView text)
{
    for (const char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

// Powers of ten that a double holds exactly.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

// The shortest text that reads back to the same float, exactly as std::to_chars writes it, found
// faster for the usual readings: from 0.01 to below 100,000 with at most six significant digits.
// - Of the decimals of up to six significant digits only one reads back to a given float
//   (FLT_DIG), and it is the nearest to the float at its number of digits. So when the nearest
//   six-digit decimal reads back, it is that one with zeros after it: the shortest text is its
//   digits without the trailing zeros. When it does not, the float needs seven digits or more.
// - The six-digit candidate is the nearest whole number to value x 10^scale, which is exact in
//   a double, and it is checked in double: from 0.004 up a decimal of up to six digits is never
//   rounded to the midpoint of two floats, so going through double reads back as the decimal does.
// - In this range fixed notation is never longer than scientific, so to_chars writes it fixed.
// Anything else goes to to_chars. tst_csv_field compares the two.
char *putShortest(char *at, char *end, float value)
{
    const double magnitude = std::fabs(double(value));
    // Times 10 and times 100 are exact for a float: the comparisons are too.
    if (!(magnitude * 100.0 >= 1.0 && magnitude < 1e5))
        return std::to_chars(at, end, value).ptr;
    // The power of ten of the first significant digit.
    const int exponent = magnitude * 10.0 < 1.0 ? -2
        : magnitude < 1.0                       ? -1
        : magnitude < 10.0                      ? 0
        : magnitude < 100.0                     ? 1
        : magnitude < 1000.0                    ? 2
        : magnitude < 10000.0                   ? 3
                                                : 4;
    constexpr int kDigits = 6;
    int scale = kDigits - 1 - exponent; // 1 to 7
    const double whole = std::nearbyint(magnitude * kPowersOfTen[scale]);
    if (float(whole / kPowersOfTen[scale]) != float(magnitude))
        return std::to_chars(at, end, value).ptr;
    auto digits = qint64(whole);
    while (digits % 10 == 0 && digits != 0) {
        digits /= 10;
        --scale;
    }
    if (std::signbit(value))
        *at++ = '-';
    char text[8];
    char *textEnd = std::to_chars(text, text + sizeof text, digits).ptr;
    const auto length = int(textEnd - text);
    if (scale <= 0) {
        at = std::copy(text, textEnd, at);
        return std::fill_n(at, -scale, '0');
    }
    if (length > scale) {
        at = std::copy(text, textEnd - scale, at);
        *at++ = '.';
        return std::copy(textEnd - scale, textEnd, at);
    }
    *at++ = '0';
    *at++ = '.';
    at = std::fill_n(at, scale - length, '0');
    return std::copy(text, textEnd, at);
}

} // namespace

void CsvField::appendText(QByteArray &out, QByteArrayView utf8)
{
    if (!needsQuotes(utf8)) {
        out.append(utf8);
        return;
    }
    out.append('"');
    for (const char c : utf8) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

QByteArray CsvField::text(const QString &text)
{
    QByteArray field;
    appendText(field, text.toUtf8());
    return field;
}

char *CsvField::putNumber(char *at, char *end, float value)
{
    return putShortest(at, end, value);
}

QByteArray CsvField::number(float value)
{
    char text[kNumberRoom];
    return QByteArray(text, putNumber(text, text + kNumberRoom, value) - text);
}
