// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_event.h"

// A kind without a detail gives its words alone, so a detail set on such an event never reaches
// the text.
QString MonitorEvent::text() const
{
    const QLatin1StringView words = EventKinds::text(kind);
    if (EventKinds::detail(kind) == EventDetail::None)
        return words;
    return words + QLatin1Char(' ') + detail;
}

std::optional<MonitorEvent> MonitorEvent::fromText(QStringView text, int channel)
{
    const std::optional<EventKinds::Parsed> parsed = EventKinds::parse(text);
    if (!parsed)
        return std::nullopt;
    // The detail is copied into its own string because the parsed view points into the caller's
    // text.
    return MonitorEvent{parsed->kind, channel, parsed->detail.toString()};
}
