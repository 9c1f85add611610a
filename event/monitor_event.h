// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "event_kind.h"

#include <QString>
#include <QStringView>

#include <optional>

// Something that happened to the monitor. It travels as a kind; its text is made only where it
// leaves the program, and read back into a kind where a record comes in.
struct MonitorEvent
{
    using Kind = EventKind;

    Kind kind = Kind::Started;
    int channel = 0; // 1 to 8 when the event is about one channel; 0 otherwise
    QString detail;  // what follows the kind's words, for kinds that have it (see EventKinds)

    static MonitorEvent of(Kind kind) { return {kind, 0, {}}; }
    static MonitorEvent ofChannel(Kind kind, int channel) { return {kind, channel, {}}; }
    // The application name the instrument answered.
    static MonitorEvent found(const QString &name) { return {Kind::Found, 0, name}; }
    static MonitorEvent portError(int number) { return {Kind::PortError, 0, QString::number(number)}; }
    // Written by the record itself when it can write again after a failure.
    static MonitorEvent recordResumed(qint64 lostReadings, qint64 lostEvents)
    {
        return {Kind::RecordResumed, 0, QStringLiteral("%1 readings and %2 events lost").arg(lostReadings).arg(lostEvents)};
    }

    // "started", "found KVD7351", "port error 8002", ...
    QString text() const;
    // The event whose text is `text`; nothing for a text that names no kind.
    static std::optional<MonitorEvent> fromText(QStringView text, int channel = 0);

    LineBreak lineBreak() const { return EventKinds::lineBreak(kind); }

    friend bool operator==(const MonitorEvent &, const MonitorEvent &) = default;
};
