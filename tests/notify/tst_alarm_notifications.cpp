// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "notify/alarm_notifications.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Records the notices it is given; says unavailable() for each while `failing`.
class FakeNotifier : public DesktopNotifier
{
public:
    // Records the notice first, then reports failure while failing is set, as a desktop without
    // the service would.
    void show(const Notice &notice) override
    {
        shown.push_back(notice);
        if (failing)
            emit unavailable(QStringLiteral("no notification service"));
    }

    std::vector<Notice> shown;
    bool failing = false;
};

// Every channel has the same label, Bath, so a gathered summary repeats it once per rise.
AlarmRise riseOf(int channel)
{
    return {channel, QStringLiteral("Bath"), AlarmSide::High, AlarmPriority::Alarm, 41.5f, 40.0};
}

} // namespace

class TstAlarmNotifications : public QObject
{
    Q_OBJECT

private slots:
    void noticesGoToTheDesktopWhenDue()
    {
        auto owned = std::make_unique<FakeNotifier>();
        FakeNotifier &notifier = *owned;
        // Ownership moves to AlarmNotifications; the reference still lets the test read what was
        // shown.
        AlarmNotifications notifications(std::move(owned));
        // The injected clock lets the test decide exactly when time passes.
        qint64 nowMs = 5000;
        notifications.setClock([&nowMs] { return nowMs; });

        notifications.alarmRose(riseOf(1));
        nowMs = 5500;
        notifications.alarmRose(riseOf(2));
        // At 5500 the rises are still being gathered. At 6000, a second after the first rise, both
        // come out as one notice.
        notifications.onDue(); // early: the gathering still runs
        QVERIFY(notifier.shown.empty());
        nowMs = 6000;
        notifications.onDue();
        QCOMPARE(notifier.shown.size(), std::size_t(1));
        QCOMPARE(notifier.shown.front().summary, QStringLiteral("2 alarms: Bath, Bath"));
    }

    void aDesktopThatCannotShowThemIsSaidOnce()
    {
        auto owned = std::make_unique<FakeNotifier>();
        owned->failing = true;
        AlarmNotifications notifications(std::move(owned));
        qint64 nowMs = 0;
        notifications.setClock([&nowMs] { return nowMs; });
        QSignalSpy said(&notifications, &AlarmNotifications::unavailable);
        QSignalSpy due(&notifications, &AlarmNotifications::noticeDue);

        // Three notices, a second apart, each fail on the fake desktop, yet unavailable is emitted
        // only on the first failure.
        for (int channel = 1; channel <= 3; ++channel) {
            notifications.alarmRose(riseOf(channel));
            nowMs += 1000;
            notifications.onDue();
        }
        QCOMPARE(said.size(), 1);
        // noticeDue fires for every notice whether or not the desktop could show it.
        QCOMPARE(due.size(), 3); // the notices were due all the same, for the tone
    }
};

QTEST_GUILESS_MAIN(TstAlarmNotifications)
#include "tst_alarm_notifications.moc"
