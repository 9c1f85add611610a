// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "record/record_reader.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QTimeZone>

#include <cstring>

// Helpers shared by the record's tests: moments written as text, rows to feed and compare, files.

namespace RecordTest {

inline const QByteArray kHeader = "time_utc,time_local,channel,label,value,event\n";

inline QTimeZone berlin()
{
    return QTimeZone("Europe/Berlin");
}

// "2026-12-13T13:03:05.123Z" as milliseconds since the epoch.
inline qint64 utcMs(const char *iso)
{
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

inline RecordRow readingAt(const char *iso, int channel, const QString &label, float value)
{
    return RecordRow{utcMs(iso), channel, label, value, {}};
}

inline RecordRow eventAt(const char *iso, MonitorEvent event, int channel = 0, const QString &label = {})
{
    event.channel = channel;
    return RecordRow{utcMs(iso), channel, label, std::nullopt, event};
}

inline RecordRow eventAt(const char *iso, EventKind kind, int channel = 0, const QString &label = {})
{
    return eventAt(iso, MonitorEvent::of(kind), channel, label);
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace RecordTest

// Equal when every field is, the value bit for bit (so -0 is not 0).
inline bool operator==(const RecordRow &a, const RecordRow &b)
{
    const auto bits = [](const std::optional<float> &v) {
        quint32 word = 0;
        if (v)
            std::memcpy(&word, &*v, sizeof word);
        return word;
    };
    return a.utcMs == b.utcMs && a.channel == b.channel && a.label == b.label && a.value.has_value() == b.value.has_value()
        && bits(a.value) == bits(b.value) && a.event == b.event;
}

// Lets QCOMPARE show rows that differ.
inline char *toString(const RecordRow &row)
{
    const QString value = row.value ? QString::number(double(*row.value), 'g', 9) : QStringLiteral("-");
    const QString text = QStringLiteral("{%1 ch%2 label=%3 value=%4 event=%5}")
                             .arg(QDateTime::fromMSecsSinceEpoch(row.utcMs, QTimeZone::utc()).toString(Qt::ISODateWithMs))
                             .arg(row.channel)
                             .arg(QString::fromLatin1(row.label.toUtf8().toPercentEncoding()), value,
                                  QString::fromLatin1((row.event ? row.event->text() : QStringLiteral("-")).toUtf8().toPercentEncoding()));
    return qstrdup(text.toUtf8().constData());
}

Q_DECLARE_METATYPE(RecordRow)
