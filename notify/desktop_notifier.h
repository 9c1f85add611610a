// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "notice_throttle.h"

#include <QObject>
#include <QString>

// Where notices reach the desktop: the notification service of the session on Linux, the tray
// on Windows.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Shows the notice, or says unavailable() when nothing can show it; never waits.
    virtual void show(const Notice &notice) = 0;

signals:
    // A notice could not be shown, and why ("no notification service on the session bus").
    void unavailable(const QString &reason);
};
