// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>

// The texts of the events in the record, exactly as a day file carries them in its event column.
namespace RecordEvent {

inline QString started() { return QStringLiteral("started"); }
inline QString stopped() { return QStringLiteral("stopped"); }
inline QString found(const QString &name) { return QStringLiteral("found ") + name; }
inline QString noResponse() { return QStringLiteral("no response"); }
inline QString portError(int number) { return QStringLiteral("port error %1").arg(number); }
inline QString portLost() { return QStringLiteral("port lost"); }
inline QString reset() { return QStringLiteral("reset"); }
inline QString stale() { return QStringLiteral("stale"); }
inline QString fresh() { return QStringLiteral("fresh"); }
inline QString settingsSaved() { return QStringLiteral("settings saved"); }
// Written by the recorder itself when it can write again after a failure.
inline QString recordResumed(qint64 lostReadings, qint64 lostEvents)
{
    return QStringLiteral("record resumed %1 readings and %2 events lost").arg(lostReadings).arg(lostEvents);
}

} // namespace RecordEvent
