// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "channel_alarm.h"

#include "event/event_kind.h"

#include <QString>

#include <optional>

// The words for alarms wherever they leave the program: the record, the log, the broker and the
// accessible descriptions.
namespace AlarmTexts {

// The kind of event it is where it leaves the program ("alarm high", "alarm low", "alarm
// acknowledged", "alarm cleared", "alarm no data": see EventKinds).
EventKind eventKind(AlarmEvent::Kind kind);
// "alarm high, not acknowledged", "alarm low, acknowledged, no data", "alarm high cleared, not
// acknowledged"; "no alarm" when normal.
QString description(const AlarmState &state);
// "warning" or "alarm".
QString priorityName(AlarmPriority priority);
// "Channel 1 (Bath): alarm high, value 41.5, limit 40", without the value or the limit it lacks:
// one event as the log and the desktop notices tell it.
QString eventLine(int channel, const QString &label, AlarmEvent::Kind kind, std::optional<float> value,
                  std::optional<double> limit);

} // namespace AlarmTexts
