// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "desktop_notifier.h"
#include "notice_throttle.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

// The owner of the desktop notifications: risen alarms go through the throttle, and its notices
// to the desktop at the time it says. A desktop that cannot show them is reported once; the
// alarms themselves go on as before.
class AlarmNotifications : public QObject
{
    Q_OBJECT

public:
    // Milliseconds on a clock that does not run backwards.
    using Clock = std::function<qint64()>;

    explicit AlarmNotifications(std::unique_ptr<DesktopNotifier> notifier, QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    void alarmRose(const AlarmRise &rise);
    // The timer's tick: the gathered rises become a notice.
    void onDue();

signals:
    // A notice was due, whether or not the desktop could show it (the sound follows it).
    void noticeDue(const Notice &notice);
    // Said once: why the desktop shows no notices.
    void unavailable(const QString &reason);

private:
    void schedule();

    std::unique_ptr<DesktopNotifier> m_notifier;
    NoticeThrottle m_throttle;
    Clock m_clock;
    QTimer m_timer;
    bool m_reportedUnavailable = false;
};
