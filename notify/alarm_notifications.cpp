// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "alarm_notifications.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

AlarmNotifications::AlarmNotifications(std::unique_ptr<DesktopNotifier> notifier, QObject *parent)
    : QObject(parent)
    , m_notifier(std::move(notifier))
    , m_clock([] {
        // One timer is shared by every instance and started on the first call; it only counts up,
        // as Clock asks.
        static QElapsedTimer monotonic;
        if (!monotonic.isValid())
            monotonic.start();
        return monotonic.elapsed();
    })
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AlarmNotifications::onDue);
    connect(m_notifier.get(), &DesktopNotifier::unavailable, this, [this](const QString &reason) {
        // exchange returns the old flag, so only the first report is passed on for the life of
        // this object.
        if (std::exchange(m_reportedUnavailable, true))
            return;
        emit unavailable(reason);
    });
}

void AlarmNotifications::alarmRose(const AlarmRise &rise)
{
    m_throttle.add(m_clock(), rise);
    schedule();
}

void AlarmNotifications::onDue()
{
    // Empty when the rises are not yet due; schedule() then arms the timer again for the time that
    // is left.
    if (const std::optional<Notice> notice = m_throttle.take(m_clock())) {
        m_notifier->show(*notice);
        emit noticeDue(*notice);
    }
    schedule();
}

void AlarmNotifications::schedule()
{
    const std::optional<qint64> due = m_throttle.dueMs();
    if (!due) {
        m_timer.stop();
        return;
    }
    // A running timer is left as it is: the due time is set by the first gathered rise, and later
    // rises do not move it.
    if (!m_timer.isActive())
        m_timer.start(int(std::max<qint64>(*due - m_clock(), 0)));
}
