// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "recorded_days.h"

#include <QDateTime>

#include <algorithm>

RecordedDays::RecordedDays(QList<QDate> days)
    : m_days(std::move(days))
{
    // Invalid dates are removed, then the days are sorted and made unique, so before(), after()
    // and within() can binary-search.
    m_days.removeIf([](QDate day) { return !day.isValid(); });
    std::sort(m_days.begin(), m_days.end());
    m_days.erase(std::unique(m_days.begin(), m_days.end()), m_days.end());
}

std::optional<QDate> RecordedDays::before(QDate day) const
{
    // The last recorded day strictly before `day`; empty when there is none.
    const auto found = std::lower_bound(m_days.begin(), m_days.end(), day);
    if (found == m_days.begin())
        return std::nullopt;
    return *(found - 1);
}

std::optional<QDate> RecordedDays::after(QDate day) const
{
    // The first recorded day strictly after `day`.
    const auto found = std::upper_bound(m_days.begin(), m_days.end(), day);
    if (found == m_days.end())
        return std::nullopt;
    return *found;
}

QList<QDate> RecordedDays::within(QDate first, int dayCount) const
{
    // The recorded days from `first` up to, but not including, first plus the bounded count.
    const QDate end = first.addDays(boundedDayCount(dayCount));
    return QList<QDate>(std::lower_bound(m_days.begin(), m_days.end(), first),
                        std::lower_bound(m_days.begin(), m_days.end(), end));
}

int RecordedDays::boundedDayCount(int dayCount)
{
    return std::clamp(dayCount, 1, kMostDays);
}

std::pair<qint64, qint64> RecordedDays::spanUtcMs(QDate first, int dayCount)
{
    // Runs from the start of the first local day to the start of the day after the last. A count
    // of 0 is clamped to 1, so the span covers exactly one day.
    return {first.startOfDay().toMSecsSinceEpoch(),
            first.addDays(boundedDayCount(dayCount)).startOfDay().toMSecsSinceEpoch()};
}
