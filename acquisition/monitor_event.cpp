// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_event.h"

// Only Found and PortError carry data into their text: the application name, or the error number,
// so PortError with errorNumber 5 gives "port error 5".
QString MonitorEvent::text() const
{
    switch (kind) {
    case Kind::Started:
        return QStringLiteral("started");
    case Kind::Stopped:
        return QStringLiteral("stopped");
    case Kind::Found:
        return QLatin1String("found ") + name;
    case Kind::NoResponse:
        return QStringLiteral("no response");
    case Kind::PortError:
        return QLatin1String("port error ") + QString::number(errorNumber);
    case Kind::PortLost:
        return QStringLiteral("port lost");
    case Kind::Reset:
        return QStringLiteral("reset");
    case Kind::Stale:
        return QStringLiteral("stale");
    case Kind::Fresh:
        return QStringLiteral("fresh");
    case Kind::SettingsSaved:
        return QStringLiteral("settings saved");
    }
    // Reached only by a kind outside the listed values, such as one cast from an integer; it then
    // yields empty text.
    return {};
}
