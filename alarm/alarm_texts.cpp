// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "alarm_texts.h"

#include <QLocale>

namespace AlarmTexts {

// Each alarm event kind maps to exactly one outgoing event kind, so the record, the log and the
// broker all name an event the same way.
EventKind eventKind(AlarmEvent::Kind kind)
{
    switch (kind) {
    case AlarmEvent::Kind::RaisedHigh:
        return EventKind::AlarmHigh;
    case AlarmEvent::Kind::RaisedLow:
        return EventKind::AlarmLow;
    case AlarmEvent::Kind::Acknowledged:
        return EventKind::AlarmAcknowledged;
    case AlarmEvent::Kind::Cleared:
        return EventKind::AlarmCleared;
    case AlarmEvent::Kind::NoData:
        return EventKind::AlarmNoData;
    }
    // Reached only when `kind` holds none of the listed enumerators; the switch has no default, so
    // a compiler can warn when a new kind is left out.
    return EventKind::AlarmNoData;
}

QString description(const AlarmState &state)
{
    if (state.condition == AlarmCondition::Normal)
        return QStringLiteral("no alarm");
    // Any side other than Low reads as high here.
    QString text = state.side == AlarmSide::Low ? QStringLiteral("alarm low") : QStringLiteral("alarm high");
    switch (state.condition) {
    case AlarmCondition::Unacknowledged:
        text += QStringLiteral(", not acknowledged");
        break;
    case AlarmCondition::Acknowledged:
        text += QStringLiteral(", acknowledged");
        break;
    case AlarmCondition::ClearedUnacknowledged:
        // No comma before "cleared", giving "alarm low cleared, not acknowledged".
        text += QStringLiteral(" cleared, not acknowledged");
        break;
    case AlarmCondition::Normal:
        break;
    }
    // The no-data mark goes last, after the acknowledgement part: "alarm low, acknowledged, no
    // data".
    if (state.noData)
        text += QStringLiteral(", no data");
    return text;
}

QString priorityName(AlarmPriority priority)
{
    return priority == AlarmPriority::Warning ? QStringLiteral("warning") : QStringLiteral("alarm");
}

QString eventLine(int channel, const QString &label, AlarmEvent::Kind kind, std::optional<float> value,
                  std::optional<double> limit)
{
    // The two-argument arg() fills %2 and %3 in one pass, so a '%' followed by a digit in the
    // label is not taken as a placeholder.
    QString line = QStringLiteral("Channel %1 (%2): %3").arg(channel).arg(label, EventKinds::text(eventKind(kind)));
    if (value)
        line += QStringLiteral(", value ") + QString::number(*value, 'g', QLocale::FloatingPointShortest);
    if (limit)
        line += QStringLiteral(", limit ") + QString::number(*limit, 'g', QLocale::FloatingPointShortest);
    return line;
}

} // namespace AlarmTexts
