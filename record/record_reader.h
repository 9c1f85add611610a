// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// One row of a day file as read back.
struct RecordedRow
{
    qint64 utcMs = 0; // milliseconds since 1970-01-01 UTC
    int channel = 0;  // 1 to 8; 0: none
    QString label;
    std::optional<float> value; // a reading's value; on an event row only the channel's (an alarm's)
    QString event;              // an event's text; empty on a reading row
};

// Calls `onRow` for each readable row of a day file, in file order. Lines that cannot be read (cut
// short, foreign, of an older format, a damaged header) are skipped. False, with the reason in
// `error`, when the file cannot be opened or read, or when `cancel` (which another thread may set)
// stopped the reading early; rows passed on before that were good.
bool readRecordFile(const QString &path, const std::function<void(const RecordedRow &)> &onRow,
                    QString *error = nullptr, const std::atomic_bool *cancel = nullptr);
