// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "event_kind.h"

namespace {

// One kind's words, whether a detail follows them, and what the kind does to a trend's lines.
struct Row
{
    QLatin1StringView text;
    EventDetail detail;
    LineBreak lineBreak;
};

// Expanded from the same list as EventKind and in the same order, so a kind's value is its row's
// index.
constexpr Row kRows[] = {
#define MONITOR_EVENT_KIND_ROW(name, text, detail, lineBreak) \
    {QLatin1StringView(text), EventDetail::detail, LineBreak::lineBreak},
    MONITOR_EVENT_KINDS(MONITOR_EVENT_KIND_ROW)
#undef MONITOR_EVENT_KIND_ROW
};
static_assert(std::size(kRows) == std::size_t(EventKinds::kCount));

const Row &rowOf(EventKind kind)
{
    return kRows[std::size_t(kind)];
}

} // namespace

QLatin1StringView EventKinds::text(EventKind kind)
{
    return rowOf(kind).text;
}

EventDetail EventKinds::detail(EventKind kind)
{
    return rowOf(kind).detail;
}

LineBreak EventKinds::lineBreak(EventKind kind)
{
    return rowOf(kind).lineBreak;
}

// A kind without a detail must match the whole text. A kind with a detail needs its words, a space
// and at least one more character. In "port error 8002" the words take 10 characters, 15 > 11,
// character 10 is the space, so the detail is "8002".
std::optional<EventKinds::Parsed> EventKinds::parse(QStringView text)
{
    for (int n = 0; n < kCount; ++n) {
        const Row &row = kRows[std::size_t(n)];
        if (row.detail == EventDetail::None) {
            if (text == row.text)
                return Parsed{EventKind(n), {}};
            continue;
        }
        // "port error 8002": the words, one space, and a detail that is not empty.
        if (text.size() > row.text.size() + 1 && text.startsWith(row.text) && text[row.text.size()] == u' ')
            return Parsed{EventKind(n), text.sliced(row.text.size() + 1)};
    }
    return std::nullopt;
}
