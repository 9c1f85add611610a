// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "notify/desktop_notifier.h"

#include <QSystemTrayIcon>

// Notices as balloon messages of a tray icon, where the desktop has no notification service of
// its own to ask (Windows). The icon shows only from the first notice on.
class TrayNotifier : public DesktopNotifier
{
    Q_OBJECT

public:
    explicit TrayNotifier(QObject *parent = nullptr);

    void show(const Notice &notice) override;

private:
    QSystemTrayIcon m_icon;
};
