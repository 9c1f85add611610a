// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>
#include <QStringView>

// A text from a file or the user as a message quotes it: a freak one of a million characters is
// cut, and the message says how long it was, so that one bad value cannot fill a log.
inline constexpr qsizetype kLongestShownText = 200;

inline QString shownText(QStringView text)
{
    if (text.size() <= kLongestShownText)
        return text.toString();
    return text.first(kLongestShownText).toString()
        + QStringLiteral("... (%1 characters in all)").arg(text.size());
}
