// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "value_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kSignificantDigits = 7;
constexpr std::uint32_t kSevenDigits = 10'000'000;

// 10^0 to 10^10, every one exact in a double.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

// The decimal exponent of a magnitude between 1E-4 and 1E+7. A float is never equal to a negative
// power of ten and lies much further from one than a double's rounding of it, so comparing with
// the double constants decides correctly.
int decimalExponent(double magnitude)
{
    constexpr double kNegativePowers[] = {1e-1, 1e-2, 1e-3, 1e-4};
    // Upward from 1 and downward from 0.1: a reading lies near either end of the search.
    int e = 0;
    if (magnitude >= 1.0) {
        while (e < 6 && magnitude >= kPowersOfTen[e + 1])
            ++e;
        return e;
    }
    for (e = -1; e > -4 && magnitude < kNegativePowers[-e - 1];)
        --e;
    return e;
}

// Writes the value in plain notation when general form would use it (1E-4 <= |value| < 1E+7) and
// returns the end of what was written, or nullptr for any other value. This is the form every
// reading of a real instrument takes, and it is several times cheaper than to_chars with a
// precision: scaling a float by 10^k for k <= 10 is exact in a double (24 bits of mantissa times
// 5^10 stays within 53), so rounding the scaled value to a whole number rounds to seven
// significant digits exactly as to_chars does, ties to even included.
char *writePlain(float value, char *out)
{
    const double magnitude = std::fabs(double(value));
    if (!(magnitude >= 1e-4 && magnitude < 1e7))
        return nullptr;
    const int exponent = decimalExponent(magnitude);
    const double scaled = magnitude * kPowersOfTen[kSignificantDigits - 1 - exponent];
    auto digits = std::uint32_t(scaled);
    const double fraction = scaled - double(digits); // exact as well
    if (fraction > 0.5 || (fraction == 0.5 && (digits & 1u) != 0))
        ++digits;
    if (digits >= kSevenDigits)
        return nullptr; // rounding reached the next power of ten: let to_chars decide the form

    char seven[kSignificantDigits];
    std::uint32_t rest = digits;
    for (int i = kSignificantDigits - 1; i >= 0; --i) {
        seven[i] = char('0' + rest % 10);
        rest /= 10;
    }
    int significant = kSignificantDigits;
    while (seven[significant - 1] == '0')
        --significant; // never below one: the leading digit is not zero

    if (value < 0)
        *out++ = '-';
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = exponent; i < -1; ++i)
            *out++ = '0';
        for (int i = 0; i < significant; ++i)
            *out++ = seven[i];
        return out;
    }
    const int whole = exponent + 1;
    for (int i = 0; i < whole; ++i)
        *out++ = seven[i];
    if (significant > whole) {
        *out++ = '.';
        for (int i = whole; i < significant; ++i)
            *out++ = seven[i];
    }
    return out;
}

} // namespace

void appendValueText(float value, QChar decimalPoint, QString &out)
{
    if (value == 0.0f) { // also -0, which is shown as plain 0
        out.append(QLatin1Char('0'));
        return;
    }
    char text[32];
    char *end = writePlain(value, text);
    if (!end) {
        end = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::general, kSignificantDigits)
                  .ptr;
        for (char *c = text; c != end; ++c) {
            if (*c == 'e')
                *c = 'E';
        }
    }
    // Written straight into the text, the decimal point included.
    const qsizetype start = out.size();
    out.resize(start + (end - text));
    QChar *to = out.data() + start;
    for (const char *c = text; c != end; ++c)
        *to++ = *c == '.' ? decimalPoint : QLatin1Char(*c);
}

QString valueText(float value, const QLocale &locale)
{
    QString text;
    const QString decimalPoint = locale.decimalPoint();
    appendValueText(value, decimalPoint.isEmpty() ? QLatin1Char('.') : decimalPoint.front(), text);
    return text;
}
