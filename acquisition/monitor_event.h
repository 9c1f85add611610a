// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>

// Something that happened to the monitor, as the record and the publisher name it.
struct MonitorEvent
{
    enum class Kind {
        Started,       // the monitor started
        Stopped,       // the monitor ends
        Found,         // the instrument identified itself after a search
        NoResponse,    // a query stayed without any answer
        PortError,     // the port could not be opened or written
        PortLost,      // the open port failed (the device went away)
        Reset,         // RESET of a channel
        Stale,         // a channel's value is no longer current
        Fresh,         // a stale channel had a reading again
        SettingsSaved, // the user saved the settings
    };

    Kind kind;
    int channel = 0;   // 1 to 8 for Reset, Stale and Fresh; 0 otherwise
    QString name;      // Found: the application name the instrument answered
    int errorNumber = 0; // PortError

    static MonitorEvent of(Kind kind) { return {kind, 0, {}, 0}; }
    static MonitorEvent ofChannel(Kind kind, int channel) { return {kind, channel, {}, 0}; }
    static MonitorEvent found(const QString &name) { return {Kind::Found, 0, name, 0}; }
    static MonitorEvent portError(int number) { return {Kind::PortError, 0, {}, number}; }

    // "started", "found KVD7351", "port error 8002", ...
    QString text() const;
};
