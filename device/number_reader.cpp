#include "number_reader.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <limits>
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

} // namespace

double ParseNumberPrefix(QByteArrayView text)
{
    NumberText digits;
    bool negative = false;
    collectNumber(text, digits, negative);
    if (digits.isEmpty())
        return 0.0;

    double value = 0.0;
    const char *first = digits.data();
    const std::size_t length = std::size_t(digits.size());
    const auto [end, error] = std::from_chars(first, first + length, value);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on a range error; tell overflow from underflow by the
        // exponent's sign.
        const std::string_view number(first, length);
        const auto e = number.find('e');
        const bool underflow = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc{}) {
        value = 0.0;
    }
    return negative ? -value : value;
}
