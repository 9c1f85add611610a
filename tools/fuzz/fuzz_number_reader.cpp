// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// readNumberPrefix on arbitrary text, against a reference reading: the prefix the grammar takes
// (after dropping blanks, tabs and line feeds), converted by the C library's strtod. Both round
// correctly, so they must agree exactly, overflow to infinity and underflow included.

#include "device/number_reader.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isDropped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The longest prefix of [+-] digits [. digits] [(E|D|e|d) [+-] digits], with at least one digit
// before the exponent, in the form strtod reads; empty when there is no number.
std::string referencePrefix(const std::string &text)
{
    std::size_t i = 0;
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number += text[i++];
    bool digits = false;
    for (; i < text.size() && isDigit(text[i]); ++i, digits = true)
        number += text[i];
    // A point after digits is taken even without digits after it, so that "5.E3" reads as C
    // reads it; a point with no digit on either side is no number.
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && isDigit(text[i])) {
            number += '.';
            for (; i < text.size() && isDigit(text[i]); ++i)
                number += text[i];
            digits = true;
        }
    }
    if (!digits)
        return {};
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent += text[j++];
        const std::size_t firstDigit = j;
        for (; j < text.size() && isDigit(text[j]); ++j)
            exponent += text[j];
        if (j > firstDigit)
            number += exponent;
    }
    return number;
}

bool sameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    const double value = readNumberPrefix(text);

    std::string kept;
    for (std::size_t i = 0; i < size; ++i) {
        if (!isDropped(char(data[i])))
            kept += char(data[i]);
    }
    const std::string prefix = referencePrefix(kept);
    // No process locale is set here, so strtod reads "." as the decimal point.
    const double expected = prefix.empty() ? 0.0 : std::strtod(prefix.c_str(), nullptr);

    if (std::isnan(value) || !sameNumber(value, expected) || std::signbit(value) != std::signbit(expected)) {
        std::fprintf(stderr, "read \"%s\" as %.17g, expected %.17g\n", prefix.c_str(), value, expected);
        std::abort();
    }
    // A character that cannot continue a number ends the reading, whatever follows it.
    const QByteArray cut = text.toByteArray() + '#' + "123";
    if (!sameNumber(readNumberPrefix(cut), value)) {
        std::fprintf(stderr, "reading went on past a '#' after \"%s\"\n", prefix.c_str());
        std::abort();
    }
    return 0;
}
