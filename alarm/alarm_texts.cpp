// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "alarm_texts.h"

#include <QLocale>

namespace AlarmTexts {

QString eventText(AlarmEvent::Kind kind)
{
    switch (kind) {
    case AlarmEvent::Kind::RaisedHigh:
        return QStringLiteral("alarm high");
    case AlarmEvent::Kind::RaisedLow:
        return QStringLiteral("alarm low");
    case AlarmEvent::Kind::Acknowledged:
        return QStringLiteral("alarm acknowledged");
    case AlarmEvent::Kind::Cleared:
        return QStringLiteral("alarm cleared");
    case AlarmEvent::Kind::NoData:
        return QStringLiteral("alarm no data");
    }
    return {};
}

QString description(const AlarmState &state)
{
    if (state.condition == AlarmCondition::Normal)
        return QStringLiteral("no alarm");
    QString text = state.side == AlarmSide::Low ? QStringLiteral("alarm low") : QStringLiteral("alarm high");
    switch (state.condition) {
    case AlarmCondition::Unacknowledged:
        text += QStringLiteral(", not acknowledged");
        break;
    case AlarmCondition::Acknowledged:
        text += QStringLiteral(", acknowledged");
        break;
    case AlarmCondition::ClearedUnacknowledged:
        text += QStringLiteral(" cleared, not acknowledged");
        break;
    case AlarmCondition::Normal:
        break;
    }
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
    QString line = QStringLiteral("Channel %1 (%2): %3").arg(channel).arg(label, eventText(kind));
    if (value)
        line += QStringLiteral(", value ") + QString::number(*value, 'g', QLocale::FloatingPointShortest);
    if (limit)
        line += QStringLiteral(", limit ") + QString::number(*limit, 'g', QLocale::FloatingPointShortest);
    return line;
}

} // namespace AlarmTexts
