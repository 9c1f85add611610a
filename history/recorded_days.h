// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QDate>
#include <QList>

#include <optional>
#include <utility>

// The days the record has a file for, and the choice of a day or a run of days among them: what
// the trend offers for looking back. A chosen span may hold days without a file (the monitor was
// not running); those simply have nothing to read.
class RecordedDays
{
public:
    // The longest span that may be chosen at once: a year.
    static constexpr int kMostDays = 366;

    // `days` in any order; repeats and invalid dates are left out.
    explicit RecordedDays(QList<QDate> days = {});

    const QList<QDate> &days() const { return m_days; }
    bool isEmpty() const { return m_days.isEmpty(); }
    // The nearest day with a file before or after `day`.
    std::optional<QDate> before(QDate day) const;
    std::optional<QDate> after(QDate day) const;
    // The days with a file among the `dayCount` days from `first` on.
    QList<QDate> within(QDate first, int dayCount) const;

    // `dayCount` is kept within 1 and kMostDays.
    static int boundedDayCount(int dayCount);
    // From the local midnight that starts `first` to the one that ends the span, in milliseconds
    // since the epoch: a day is as long as the local clock makes it, 23 or 25 hours at a change
    // of summer time.
    static std::pair<qint64, qint64> spanUtcMs(QDate first, int dayCount);

private:
    QList<QDate> m_days; // in order, each once
};
