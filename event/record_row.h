// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "monitor_event.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// One row of the record as it is read back: a reading (a channel, its label and a value) or an
// event, at a moment. It lives beside the events rather than in the record, so that what reads
// rows back (the trend's history) needs nothing of the recorder.
struct RecordRow
{
    qint64 utcMs = 0; // milliseconds since 1970-01-01 UTC
    int channel = 0;  // 1 to 8; 0: none
    QString label;
    std::optional<float> value;        // a reading's value
    std::optional<MonitorEvent> event; // an event, with the row's channel
};
