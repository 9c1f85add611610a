// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "device/port_entry.h"

#include <QString>

#include <functional>
#include <optional>

// A port for the COM field: its number, and where com<number> must point for the number to
// reach it (empty when it does already, or the system numbers its ports itself).
struct PortChoice
{
    int number = 0;
    QString entryTarget;
    QString portName; // how the user knows the port: "com3", a stable name, a device

    bool operator==(const PortChoice &) const = default;

    // What "Use" hands back for a port: its own number, or else the first free number with the
    // entry that gives it that number. Nothing for a port that cannot be reached by a number.
    static std::optional<PortChoice> of(const PortEntry &entry, const std::function<int()> &firstFreeNumber);

    // "Use found port" saves a step only when it changes something: not for the port in the COM
    // field already (`portNumberInField`, 0 for none) that needs no new entry.
    bool changesField(int portNumberInField) const { return number != portNumberInField || !entryTarget.isEmpty(); }
};
