// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QLatin1StringView>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// What an event means for the lines of a trend.
enum class LineBreak : quint8 {
    None,        // the lines go on through it
    Channel,     // the event's own channel has no line across it
    AllChannels, // no channel's line may bridge it
};

// What follows a kind's text in the event's text.
enum class EventDetail : quint8 {
    None, // "stale"
    Text, // "found KVD7351", "port error 8002": a space, then the detail
};

// Every kind of event, one line each: its name here; its text where it leaves the program (the
// record's event column, the published event, the log), which the record keeps for ever, so a
// text never changes its meaning; what follows the text; and what it does to a trend's lines.
//
//  - stale, fresh: a stale value has no line to its next reading, and the reading after "fresh"
//    starts a new line even where the "stale" row went missing.
//  - started, stopped, no response, port error, port lost, record resumed: the program was not
//    running, the instrument was not heard from, the port was gone or the record lost readings;
//    no line may bridge that.
//  - the alarms' events stand on their channel's row with its value; the line goes on.
//
// A new kind is one more line here; the compiler then asks every switch over the kinds for it.
#define MONITOR_EVENT_KINDS(X)                                                   \
    X(Started,       "started",        None, AllChannels)                        \
    X(Stopped,       "stopped",        None, AllChannels)                        \
    X(Found,         "found",          Text, None)                               \
    X(NoResponse,    "no response",    None, AllChannels)                        \
    X(PortError,     "port error",     Text, AllChannels)                        \
    X(PortLost,      "port lost",      None, AllChannels)                        \
    X(Reset,         "reset",          None, None)                               \
    X(Stale,         "stale",          None, Channel)                            \
    X(Fresh,         "fresh",          None, Channel)                            \
    X(SettingsSaved, "settings saved", None, None)                               \
    X(RecordResumed, "record resumed", Text, AllChannels)                        \
    X(AlarmHigh,     "alarm high",     None, None)                               \
    X(AlarmLow,      "alarm low",      None, None)                               \
    X(AlarmAcknowledged, "alarm acknowledged", None, None)                       \
    X(AlarmCleared,  "alarm cleared",  None, None)                               \
    X(AlarmNoData,   "alarm no data",  None, None)

enum class EventKind : quint8 {
#define MONITOR_EVENT_KIND_NAME(name, text, detail, lineBreak) name,
    MONITOR_EVENT_KINDS(MONITOR_EVENT_KIND_NAME)
#undef MONITOR_EVENT_KIND_NAME
};

namespace EventKinds {

#define MONITOR_EVENT_KIND_ONE(name, text, detail, lineBreak) +1
inline constexpr int kCount = 0 MONITOR_EVENT_KINDS(MONITOR_EVENT_KIND_ONE);
#undef MONITOR_EVENT_KIND_ONE

// The kind's own words, without a detail: "port error".
QLatin1StringView text(EventKind kind);
EventDetail detail(EventKind kind);
LineBreak lineBreak(EventKind kind);

// The kind whose text `text` is, with the detail that follows it (empty where the kind has none);
// nothing for a text no kind has, e.g. one written by a newer program.
struct Parsed
{
    EventKind kind;
    QStringView detail;
};
std::optional<Parsed> parse(QStringView text);

} // namespace EventKinds
