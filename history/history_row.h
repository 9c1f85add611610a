// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// One row of a record file as the history needs it: a reading (a channel and a value) or an event
// (its text as the record writes it, with its channel when it is about one).
struct HistoryRow
{
    qint64 utcMs = 0;
    int channel = 0; // 1 to 8; 0: none
    std::optional<float> value;
    QString event;
};
