#include "value_text.h"

#include <charconv>

namespace {
constexpr int kSignificantDigits = 7;
}

void AppendSingleText(float value, QChar decimalPoint, QString &out)
{
    if (value == 0.0f) { // also -0, which is shown as plain 0
        out.append(QLatin1Char('0'));
        return;
    }
    char digits[32];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::general,
                                      kSignificantDigits);
    for (const char *c = digits; c != result.ptr; ++c) {
        if (*c == '.')
            out.append(decimalPoint);
        else
            out.append(QLatin1Char(*c == 'e' ? 'E' : *c));
    }
}

QString SingleToText(float value, const QLocale &locale)
{
    QString text;
    const QString decimalPoint = locale.decimalPoint();
    AppendSingleText(value, decimalPoint.isEmpty() ? QLatin1Char('.') : decimalPoint.front(), text);
    return text;
}
