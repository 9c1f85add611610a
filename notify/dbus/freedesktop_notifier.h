// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "notify/desktop_notifier.h"

#include <QString>

class QDBusConnection;

// Notices through org.freedesktop.Notifications on the session bus, the service every Linux
// desktop runs. Calls never wait: a missing bus or service is said through unavailable() once the
// call fails, and nothing else changes.
class FreedesktopNotifier : public DesktopNotifier
{
    Q_OBJECT

public:
    // The session bus of the environment (DBUS_SESSION_BUS_ADDRESS), or the bus at `busAddress`.
    explicit FreedesktopNotifier(const QString &busAddress = {}, QObject *parent = nullptr);
    ~FreedesktopNotifier() override;

    void show(const Notice &notice) override;

private:
    QDBusConnection bus();

    const QString m_busAddress;  // empty: the session bus of the environment
    QString m_connectionName;    // empty until the first notice
};
