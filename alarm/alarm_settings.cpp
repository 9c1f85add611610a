// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "alarm_settings.h"
#include "alarm_texts.h"

#include <QLocale>

#include <charconv>
#include <cmath>

namespace AlarmSettings {

namespace {

// An on-delay beyond this is surely a slip of the keyboard, and its milliseconds would no longer
// add to a time without overflowing.
constexpr double kLongestDelaySeconds = 1e9;

// Curly double quotes around the text as written, so a reason shows exactly what was typed, spaces
// included.
QString quoted(QStringView text)
{
    return QStringLiteral("\u201c%1\u201d").arg(text);
}

// A number in the C locale, whole text, finite; what is wrong otherwise.
std::optional<double> numberOf(QStringView text, QString *reason)
{
    // Whitespace around the number is allowed; from_chars reads the C locale only, so a ','
    // decimal point or a thousands separator ends the number early and fails below.
    const QByteArray bytes = text.trimmed().toUtf8();
    double value = 0;
    const char *first = bytes.constData();
    const char *last = first + bytes.size();
    if (!bytes.isEmpty() && *first == '+')
        ++first; // from_chars takes no plus sign, people write one
    const auto [end, error] = std::from_chars(first, last, value);
    // Fails on empty text, on anything after the number ("2.5V" stops at 'V', so end != last), on
    // a value out of range, and on "inf" or "nan", which from_chars accepts and only isfinite
    // rejects.
    if (bytes.isEmpty() || error != std::errc{} || end != last || !std::isfinite(value)) {
        *reason = quoted(text) + QStringLiteral(" is no number (write it with a '.' as the decimal point)");
        return std::nullopt;
    }
    return value;
}

QString numberText(double value)
{
    // The shortest text that reads back as the same double, so 0.1 is written "0.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString key(int channel, Field field)
{
    static const std::array<QString, kFields.size()> names{
        QStringLiteral("low"),   QStringLiteral("high"),    QStringLiteral("deadband"),
        QStringLiteral("delay"), QStringLiteral("latched"), QStringLiteral("priority")};
    // The names are indexed by the field's value, so their order must follow Field's; channel 3
    // with Deadband gives "3/deadband".
    return QString::number(channel) + QLatin1Char('/') + names[std::size_t(field)];
}

// On a problem the field keeps what it held before and the reason comes back; an empty result
// means the text was taken.
QString takeField(AlarmLimits &limits, Field field, QStringView text)
{
    const QStringView trimmed = text.trimmed();
    QString reason;
    switch (field) {
    case Field::Low:
    case Field::High: {
        std::optional<double> &limit = field == Field::Low ? limits.low : limits.high;
        // An empty limit removes it, so that side raises no alarm.
        if (trimmed.isEmpty()) {
            limit.reset();
            return {};
        }
        const std::optional<double> value = numberOf(trimmed, &reason);
        if (value)
            limit = value;
        return reason;
    }
    case Field::Deadband: {
        // An empty deadband, like an empty delay below, means zero.
        const std::optional<double> value = trimmed.isEmpty() ? 0.0 : numberOf(trimmed, &reason);
        if (!value)
            return reason;
        if (*value < 0)
            return QStringLiteral("the deadband must not be negative");
        limits.deadband = *value;
        return {};
    }
    case Field::Delay: {
        const std::optional<double> seconds = trimmed.isEmpty() ? 0.0 : numberOf(trimmed, &reason);
        if (!seconds)
            return reason;
        if (*seconds < 0)
            return QStringLiteral("the delay must not be negative");
        if (*seconds > kLongestDelaySeconds)
            return QStringLiteral("the delay is too long");
        // Rounded to whole milliseconds: "1.5" gives 1500 ms and "0.0004" gives 0; the cap keeps
        // the product within 1e12.
        limits.delay = std::chrono::milliseconds(qint64(std::llround(*seconds * 1000)));
        return {};
    }
    case Field::Latched:
        // Only the exact lowercase words count: "True" or "1" is rejected.
        if (trimmed.isEmpty() || trimmed == QLatin1String("false")) {
            limits.latched = false;
            return {};
        }
        if (trimmed == QLatin1String("true")) {
            limits.latched = true;
            return {};
        }
        return quoted(text) + QStringLiteral(" is neither true nor false");
    case Field::Priority:
        if (trimmed.isEmpty() || trimmed == AlarmTexts::priorityName(AlarmPriority::Alarm)) {
            limits.priority = AlarmPriority::Alarm;
            return {};
        }
        if (trimmed == AlarmTexts::priorityName(AlarmPriority::Warning)) {
            limits.priority = AlarmPriority::Warning;
            return {};
        }
        return quoted(text) + QStringLiteral(" is neither warning nor alarm");
    }
    return {};
}

std::vector<std::pair<Field, QString>> conflicts(const AlarmLimits &limits)
{
    std::vector<std::pair<Field, QString>> found;
    // Checked only when both limits exist; a low that is not below the high is reported alone, and
    // the deadband is then left unchecked. With low 10, high 12 and deadband 3, the band is 2 and
    // the deadband is reported.
    if (limits.low && limits.high) {
        if (*limits.low >= *limits.high) {
            found.emplace_back(Field::Low, QStringLiteral("the low limit must be below the high limit"));
        } else if (limits.deadband > *limits.high - *limits.low) {
            found.emplace_back(Field::Deadband, QStringLiteral("the deadband is wider than the band between "
                                                               "the limits (%1)")
                                                    .arg(numberText(*limits.high - *limits.low)));
        }
    }
    return found;
}

QString fieldText(const AlarmLimits &limits, Field field)
{
    // Defaults are written as empty text, which takeField reads back as the same default, so a
    // record holds only what differs; a delay of 1500 ms gives "1.5".
    switch (field) {
    case Field::Low:
        return limits.low ? numberText(*limits.low) : QString();
    case Field::High:
        return limits.high ? numberText(*limits.high) : QString();
    case Field::Deadband:
        return limits.deadband != 0 ? numberText(limits.deadband) : QString();
    case Field::Delay:
        return limits.delay.count() != 0 ? numberText(double(limits.delay.count()) / 1000) : QString();
    case Field::Latched:
        return limits.latched ? QStringLiteral("true") : QString();
    case Field::Priority:
        return limits.priority == AlarmPriority::Warning ? AlarmTexts::priorityName(limits.priority) : QString();
    }
    return {};
}

Read read(const std::function<std::optional<QString>(const QString &key)> &rawText)
{
    Read result;
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        AlarmLimits &limits = result.channels[std::size_t(channel - 1)];
        for (const Field field : kFields) {
            const QString name = key(channel, field);
            // A key the source does not have leaves the field at its default without a problem.
            const std::optional<QString> text = rawText(name);
            if (!text)
                continue;
            if (const QString reason = takeField(limits, field, *text); !reason.isEmpty())
                result.problems.append(kGroup + QLatin1Char('/') + name + QStringLiteral(" ignored: ") + reason);
        }
        // Conflicts are judged after every field is taken, so the order of the fields does not
        // matter; crossed limits drop both limits, leaving the channel with no alarm, while a
        // deadband that is too wide falls back to zero.
        for (const auto &[field, reason] : conflicts(limits)) {
            const QString where = kGroup + QLatin1Char('/') + QString::number(channel);
            if (field == Field::Low) {
                result.problems.append(where + QStringLiteral(" limits ignored: ") + reason);
                limits.low.reset();
                limits.high.reset();
            } else {
                result.problems.append(key(channel, field).prepend(kGroup + QLatin1Char('/'))
                                       + QStringLiteral(" ignored: ") + reason);
                limits.deadband = 0;
            }
        }
    }
    return result;
}

} // namespace AlarmSettings
