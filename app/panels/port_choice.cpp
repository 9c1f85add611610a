// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "port_choice.h"

std::optional<PortChoice> PortChoice::of(const PortEntry &entry, const std::function<int()> &firstFreeNumber)
{
    if (entry.number > 0)
        return PortChoice{entry.number, {}, entry.displayName()};
    const QString target = entry.linkTarget();
    if (target.isEmpty())
        return std::nullopt;
#ifdef Q_OS_WIN
    Q_UNUSED(firstFreeNumber);
    return std::nullopt; // a port the system does not number cannot be given a number here
#else
    return PortChoice{firstFreeNumber(), target, entry.displayName()};
#endif
}
