// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_copy.h"
#include "sim_process.h"

#include "notify/alarm_notifications.h"
#include "notify/dbus/freedesktop_notifier.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Bounds the wait for a started process or for a notice to arrive.
constexpr auto kStartTimeout = 10s;
// The first query goes out one search interval (2.5 s) after the start, the notice a second
// after the alarm rises; only a fault waits longer.
constexpr auto kNoticeTimeout = 15s;

// Converts to the int milliseconds that Qt's wait functions take. Seconds convert implicitly, so
// kStartTimeout gives 10000.
constexpr int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

// A session bus of the test's own, so that nothing reaches the desktop of whoever runs it.
class PrivateBus
{
public:
    // Leaves the address empty when dbus-daemon is missing, the temporary folder failed, or no
    // address was printed in time.
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_dir.isValid())
            return;
        // --print-address=1 writes the bus address to standard output, and the socket lives in the
        // temporary folder.
        m_process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1"),
                                 QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus"))});
        if (!m_process.waitForReadyRead(milliseconds(kStartTimeout)))
            return;
        m_address = QString::fromUtf8(m_process.readLine().trimmed());
    }
    ~PrivateBus()
    {
        // Asks the daemon to stop, then kills it if it has not ended within two seconds.
        m_process.terminate();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
    }
    // Empty when no bus could be started.
    const QString &address() const { return m_address; }

private:
    // Declared before m_process, so the folder is destroyed after the process is.
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_address;
};

// The notification service that the test listens to: every notification it was given.
class NotificationService
{
public:
    // Starts the service on the given bus and returns true once it has printed "ready", or false
    // after kStartTimeout.
    bool start(const QString &busAddress)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(TEST_NOTIFICATION_SERVICE_PATH), QStringList());
        // qWaitFor keeps the event loop running, so output reaches the QProcess between polls.
        return QTest::qWaitFor([this] { return collect(); }, milliseconds(kStartTimeout));
    }
    ~NotificationService()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    QList<QJsonObject> notifications()
    {
        // Reads any lines that have arrived since the last call before returning them all.
        collect();
        return m_shown;
    }
    QByteArray errorOutput() { return m_process.readAllStandardError(); }

private:
    // Reads what came; true once the service is ready.
    bool collect()
    {
        // Only whole lines are read. A partial line waits for the next call.
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line == "ready")
                m_ready = true;
            else
                m_shown.append(QJsonDocument::fromJson(line).object());
        }
        return m_ready;
    }

    QProcess m_process;
    bool m_ready = false;
    QList<QJsonObject> m_shown;
};

AlarmRise riseOf(int channel)
{
    return {channel, QStringLiteral("Bath"), AlarmSide::High, AlarmPriority::Alarm, 41.5f, 40.0};
}

} // namespace

class TstFreedesktopNotifier : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets its own bus and is skipped when none can start.
    void init()
    {
        m_bus = std::make_unique<PrivateBus>();
        if (m_bus->address().isEmpty())
            QSKIP("dbus-daemon cannot start a session bus here");
    }
    void cleanup() { m_bus.reset(); }

    void aNoticeReachesTheServiceAsItIs()
    {
        NotificationService service;
        QVERIFY2(service.start(m_bus->address()), service.errorOutput().constData());
        FreedesktopNotifier notifier(m_bus->address());
        QSignalSpy unavailable(&notifier, &DesktopNotifier::unavailable);
        // The label holds '<', '>' and '&' to show how they reach the service.
        notifier.show({QStringLiteral("Bath <1>: alarm high"),
                       QStringLiteral("Channel 1 (Bath <1> & co): alarm high, value 41.5, limit 40"),
                       AlarmPriority::Alarm});
        notifier.show({QStringLiteral("Air: alarm low"), QStringLiteral("Channel 2 (Air): alarm low"),
                       AlarmPriority::Warning});
        // Polls until both notices have arrived.
        QTRY_COMPARE_WITH_TIMEOUT(service.notifications().size(), 2, milliseconds(kStartTimeout));
        const QJsonObject first = service.notifications().at(0);
        QCOMPARE(first.value(QStringLiteral("app")).toString(), QCoreApplication::applicationName());
        QCOMPARE(first.value(QStringLiteral("summary")).toString(), QStringLiteral("Bath <1>: alarm high"));
        // The body may be read as markup: a label's text must stay text.
        QCOMPARE(first.value(QStringLiteral("body")).toString(),
                 QStringLiteral("Channel 1 (Bath &lt;1&gt; &amp; co): alarm high, value 41.5, limit 40"));
        // 2 is critical for Alarm priority; 1 below is normal for Warning.
        QCOMPARE(first.value(QStringLiteral("urgency")).toInt(), 2); // critical
        QCOMPARE(service.notifications().at(1).value(QStringLiteral("urgency")).toInt(), 1); // normal
        QCOMPARE(unavailable.size(), 0);
    }

    void aBusWithoutTheServiceIsSaidOnce()
    {
        // The spy is attached before ownership moves into AlarmNotifications.
        auto owned = std::make_unique<FreedesktopNotifier>(m_bus->address());
        QSignalSpy failed(owned.get(), &DesktopNotifier::unavailable);
        AlarmNotifications notifications(std::move(owned));
        qint64 nowMs = 0;
        notifications.setClock([&nowMs] { return nowMs; });
        QSignalSpy said(&notifications, &AlarmNotifications::unavailable);
        QSignalSpy due(&notifications, &AlarmNotifications::noticeDue);

        // Two rises, each followed a second later by onDue, send two notices to a bus with no
        // service.
        notifications.alarmRose(riseOf(1));
        nowMs = 1000;
        notifications.onDue();
        nowMs = 2000;
        notifications.alarmRose(riseOf(2));
        nowMs = 3000;
        notifications.onDue();

        // The notifier fails once per notice, while AlarmNotifications reports this only once.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, milliseconds(kStartTimeout));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.at(0).at(0).toString().contains(QLatin1String("no notification service")),
                 qPrintable(said.at(0).at(0).toString()));
        // The notices were due all the same: the sound does not depend on the desktop.
        QCOMPARE(due.size(), 2);
    }

    // The built monitor, its window offscreen, the simulated instrument sending Flow at 45 with
    // a high limit of 40: the desktop is told, naming the label, the value and the limit.
    void theMonitorNotifiesARisenAlarm()
    {
        // The service must be on the bus before the monitor starts, or the notice has nowhere to
        // go.
        NotificationService service;
        QVERIFY2(service.start(m_bus->address()), service.errorOutput().constData());

        MonitorCopy monitor(QStringLiteral("bath"));
        QVERIFY2(monitor.isValid(), qPrintable(monitor.errorString()));
        // The second line of the settings names channel 1 "Flow", which the summary and body below
        // use.
        QVERIFY(monitor.writeSettings("1,\"9600\",\"-\",0,\"KVD7351\"\r\n\"Flow\",\"Temp\",\"Level\",\"Pressure\"\r\n"
                                      "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"MyLabel8\"\r\n"));
        QFile companion(monitor.filePath(QStringLiteral("bath.conf")));
        QVERIFY(companion.open(QIODevice::WriteOnly));
        // The companion file gives channel 1 a high limit of 40, below the simulated 45.
        QVERIFY(companion.write("[alarms]\n1\\high=40\n") > 0);
        companion.close();
        // The simulator links to the com1 path in the monitor's folder and sends 45 on channel 1.
        SimProcess sim({QStringLiteral("--link"), monitor.filePath(QStringLiteral("com1")), QStringLiteral("--value"),
                        QStringLiteral("1=45")});
        QVERIFY(sim.waitForDevices(1, kStartTimeout));

        // Only these two variables are set here: an offscreen window and the private bus.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
        monitor.start(environment);

        // Reports the monitor's standard error if no notice arrives within kNoticeTimeout.
        QTRY_VERIFY2_WITH_TIMEOUT(!service.notifications().isEmpty(), monitor.errorOutput().constData(),
                                  milliseconds(kNoticeTimeout));
        const QJsonObject shown = service.notifications().constFirst();
        QCOMPARE(shown.value(QStringLiteral("summary")).toString(), QStringLiteral("Flow: alarm high"));
        QCOMPARE(shown.value(QStringLiteral("body")).toString(),
                 QStringLiteral("Channel 1 (Flow): alarm high, value 45, limit 40"));
        QCOMPARE(shown.value(QStringLiteral("urgency")).toInt(), 2);
        // The monitor must end within five seconds of being asked.
        QVERIFY(monitor.terminate(5s));
    }

private:
    // Created by init and destroyed by cleanup, around each test.
    std::unique_ptr<PrivateBus> m_bus;
};

QTEST_GUILESS_MAIN(TstFreedesktopNotifier)
#include "tst_freedesktop_notifier.moc"
