// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "number_reader.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

namespace {

// Every number an instrument sends fits on the stack; only a freak text of more digits allocates.
using NumberText = QVarLengthArray<char, 128>;

bool isDropped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Copies the number's characters into `out` in the form std::from_chars reads: no blanks, no sign,
// "e" as the exponent letter. Leaves `out` empty when there are no digits before the exponent.
void collectNumber(QByteArrayView text, NumberText &out, bool &negative)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    auto next = [&]() -> char {
        while (i < size && isDropped(text[i]))
            ++i;
        return i < size ? text[i] : '\0';
    };
    auto put = [&](char c) { out.append(c); };

    negative = false;
    char c = next();
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++i;
        c = next();
    }
    bool digits = false;
    for (; isDigit(c); ++i, c = next()) {
        put(c);
        digits = true;
    }
    if (c == '.') {
        ++i;
        c = next();
        if (isDigit(c))
            put('.');
        for (; isDigit(c); ++i, c = next()) {
            put(c);
            digits = true;
        }
    }
    if (!digits) {
        out.clear();
        return;
    }
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        const qsizetype beforeExponent = out.size();
        ++i;
        c = next();
        put('e');
        if (c == '+' || c == '-') {
            put(c);
            ++i;
            c = next();
        }
        bool exponentDigits = false;
        for (; isDigit(c); ++i, c = next()) {
            put(c);
            exponentDigits = true;
        }
        if (!exponentDigits)
            out.resize(beforeExponent);
    }
}

// Tells an overflow from an underflow once from_chars has refused the number (it leaves the value
// alone then). Neither the exponent's sign nor the digit count alone decides: "0.000...1" has no
// exponent and "1000...0E-10" has a negative one. What decides is the power of ten of the leading
// digit, that is the place of the first non-zero digit plus the exponent.
bool isAboveOne(std::string_view number)
{
    const std::size_t e = number.find('e');
    const std::string_view mantissa = number.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t firstNonZero = mantissa.find_first_not_of("0.");
    if (firstNonZero == std::string_view::npos)
        return false; // all zeros: from_chars never refuses those, but zero is not above one

    // Kept far from overflowing: any power beyond a few thousand decides the same way.
    constexpr long long kSaturation = 1'000'000;
    // floor(log10(mantissa)) + 1: 2 for "12.5", 0 for "0.5", -1 for "0.05".
    long long power = firstNonZero < point ? static_cast<long long>(point - firstNonZero)
                                           : -static_cast<long long>(firstNonZero - point - 1);
    if (e != std::string_view::npos) {
        std::string_view exponent = number.substr(e + 1);
        const bool negativeExponent = !exponent.empty() && exponent.front() == '-';
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
            exponent.remove_prefix(1);
        long long value = 0;
        for (const char c : exponent)
            value = std::min(kSaturation, value * 10 + (c - '0'));
        power += negativeExponent ? -value : value;
    }
    return power > 0;
}

// The form nearly every reading takes: an optional sign and up to 15 digits with an optional
// point among them, ending the text or followed by a character that cannot carry the number on.
// Such a number is a whole number below 2^53 divided by a power of ten that a double holds
// exactly, and one division rounds that correctly, just as from_chars does; reading it needs no
// copy. Anything else (blanks to drop, an exponent, more digits) takes the general path.
bool readPlainNumber(QByteArrayView text, double &value)
{
    constexpr int kMostDigits = 15;
    constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char *c = text.data();
    const char *const end = c + text.size();
    bool negative = false;
    if (c != end && (*c == '+' || *c == '-')) {
        negative = *c == '-';
        ++c;
    }
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fractionDigits = 0;
    bool point = false;
    for (; c != end; ++c) {
        if (isDigit(*c)) {
            if (++digits > kMostDigits)
                return false;
            mantissa = mantissa * 10 + std::uint64_t(*c - '0');
            fractionDigits += point ? 1 : 0;
        } else if (*c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    if (c != end && (isDropped(*c) || *c == 'E' || *c == 'e' || *c == 'D' || *c == 'd'))
        return false;
    value = double(mantissa) / kPowersOfTen[fractionDigits];
    if (negative)
        value = -value;
    return true;
}

} // namespace

double readNumberPrefix(QByteArrayView text, bool *hasDigits)
{
    if (hasDigits)
        *hasDigits = true;
    if (double value = 0.0; readPlainNumber(text, value))
        return value;

    NumberText digits;
    bool negative = false;
    collectNumber(text, digits, negative);
    if (digits.isEmpty()) {
        if (hasDigits)
            *hasDigits = false;
        return 0.0;
    }

    double value = 0.0;
    const char *first = digits.data();
    const std::size_t length = std::size_t(digits.size());
    const auto [end, error] = std::from_chars(first, first + length, value);
    if (error == std::errc::result_out_of_range)
        value = isAboveOne(std::string_view(first, length)) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc{})
        value = 0.0;
    return negative ? -value : value;
}
