// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "alarm_limits.h"

#include "device/channels.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The limits of every channel as the companion file holds them, in its group "alarms": keys
// "<n>/low", "<n>/high", "<n>/deadband", "<n>/delay" (seconds), "<n>/latched" ("true"/"false") and
// "<n>/priority" ("warning"/"alarm"). Numbers are read and written with '.' whatever the locale.
// Reading is independent of how the file is stored: it is given each key's raw text.
namespace AlarmSettings {

using ChannelLimits = std::array<AlarmLimits, Channels::kCount>;

enum class Field { Low, High, Deadband, Delay, Latched, Priority };
inline constexpr std::array kFields{Field::Low, Field::High, Field::Deadband, Field::Delay, Field::Latched,
                                    Field::Priority};

inline const QString kGroup = QStringLiteral("alarms");

// "3/high": the key of a channel's field within the group.
QString key(int channel, Field field);

// Takes one field's text into `limits`. An empty low or high limit means none; an empty
// deadband, delay, latch or priority means its default. Empty on success, else why the text
// cannot be used ("“4O” is no number"); `limits` is then unchanged.
QString takeField(AlarmLimits &limits, Field field, QStringView text);

// What is wrong with the fields together, each with the field the reason belongs next to.
std::vector<std::pair<Field, QString>> conflicts(const AlarmLimits &limits);

// The text a field is written as; empty where the field has its default (or no limit).
QString fieldText(const AlarmLimits &limits, Field field);

struct Read
{
    ChannelLimits channels;
    // The keys that could not be used and were ignored, named with the reason, for the user.
    QStringList problems;
};

// Reads every channel's keys through `rawText`, which gives a key's text (the key within the
// group, as key() makes it) or nothing when the file lacks it. A field whose text cannot be used
// is ignored; limits that conflict are ignored as conflicts() says (both limits when the low is
// not below the high, the deadband when it is wider than the band).
Read read(const std::function<std::optional<QString>(const QString &key)> &rawText);

} // namespace AlarmSettings
