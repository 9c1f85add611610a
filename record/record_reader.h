// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "event/record_row.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// Calls `onRow` for each readable row of a day file, in file order. Lines that cannot be read (cut
// short, foreign, of an older format, a damaged header, an event no kind of this program names)
// are skipped. False, with the reason in
// `error`, when the file cannot be opened or read, or when `cancel` (which another thread may set)
// stopped the reading early; rows passed on before that were good.
bool readRecordFile(const QString &path, const std::function<void(const RecordRow &)> &onRow,
                    QString *error = nullptr, const std::atomic_bool *cancel = nullptr);
