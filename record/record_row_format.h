// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "csv/csv_times.h"
#include "event/monitor_event.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTimeZone>

#include <array>
#include <limits>
#include <optional>

// Turns readings and events into the record's CSV rows, in the fields and times of CsvField and
// CsvTimes, with LF line ends. Everything a row needs is passed in; the only state is what makes
// a flood cheap (the times of the last second, the local day and each channel's encoded label),
// so a row costs no allocation once the output buffer has grown.
class RecordRowFormat
{
public:
    static constexpr int kChannelCount = 8;
    // The first line of every day file.
    static constexpr char kHeader[] = "time_utc,time_local,channel,label,value,event\n";

    explicit RecordRowFormat(const QTimeZone &zone);

    // The local calendar day of a moment, as days since 1970-01-01 (local).
    qint64 localDay(qint64 utcMs);
    static QDate dateOfDay(qint64 localDay);

    // Appends one row with its line end. `channel` is 1 to 8 for a reading; 0 leaves an event's
    // channel empty. An event about a channel may carry the channel's value (an alarm's).
    void appendReading(QByteArray &out, qint64 utcMs, int channel, const QString &label, float value);
    // An event's channel outside 1 to 8 is left empty.
    void appendEvent(QByteArray &out, qint64 utcMs, const MonitorEvent &event, const QString &label,
                     std::optional<float> value = std::nullopt);

private:
    // "<time_utc>,<time_local>,<channel>," into `at`; returns the end.
    char *putTimesAndChannel(char *at, qint64 utcMs, int channel);
    const QByteArray &labelField(int channel, const QString &label);

    CsvTimes m_times;
    // The local day of m_dayFrom (inclusive) to m_dayUntil (exclusive), in UTC ms.
    qint64 m_dayFrom = std::numeric_limits<qint64>::max();
    qint64 m_dayUntil = std::numeric_limits<qint64>::min();
    qint64 m_day = 0;

    struct EncodedLabel
    {
        QString label;
        QByteArray field; // UTF-8, quoted where needed
    };
    std::array<EncodedLabel, kChannelCount + 1> m_labels;
};
