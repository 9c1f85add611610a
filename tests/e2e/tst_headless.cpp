// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_copy.h"
#include "sim_process.h"
#include "publish/broker_process.h"
#include "publish/test_subscriber.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <csignal>
#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

constexpr auto kStartTimeout = 10s;
// The first query goes out one search interval (2.5 s) after the start; only a fault waits longer.
constexpr auto kFoundTimeout = 15s;
// How long a monitor may take to end on a signal, with the port closed, the record on disk and
// "offline" published; a loaded machine gets some slack beyond the 2 s it is meant to take.
constexpr auto kEndTimeout = 2s;
constexpr auto kEndSlack = 3s;

constexpr int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

// A sample time of 0: one reading right after each identification.
const QByteArray kSettings = "1,\"9600\",\"-\",0,\"KVD7351\"\r\n\"Flow\",\"Temp\",\"Level\",\"Pressure\"\r\n"
                             "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"MyLabel8\"\r\n";

// A headless copy named "oven" beside its simulated instrument, without any display.
struct HeadlessOven
{
    MonitorCopy monitor{QStringLiteral("oven")};
    std::unique_ptr<SimProcess> sim;

    bool start(const QStringList &arguments = {})
    {
        if (!monitor.isValid() || !monitor.writeSettings(kSettings))
            return false;
        sim = std::make_unique<SimProcess>(QStringList{QStringLiteral("--link"), monitor.filePath(QStringLiteral("com1"))});
        if (!sim->waitForDevices(1, kStartTimeout))
            return false;
        monitor.start({}, QStringList{QStringLiteral("--headless")} + arguments,
                      {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")});
        return true;
    }
    QString todaysRecordPath() const
    {
        return monitor.filePath(QStringLiteral("oven-records/") + QDate::currentDate().toString(Qt::ISODate)
                                + QLatin1String(".csv"));
    }
    QByteArray todaysRecord() const
    {
        QFile file(todaysRecordPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

// The monitor without a window, as a service runs it: no display at all, its status on standard
// error, and the way it ends on a signal.
class TestHeadless : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logsItsStatusAndEndsCleanlyOnASignal_data();
    void logsItsStatusAndEndsCleanlyOnASignal();
    void publishesToABrokerAndTellsWhenItIsGone();
    void fileSizeLimitStopsTheRecordNotTheMonitor();
    void secondStartOfTheSameSettingsLeavesEverythingToTheFirst();
};

void TestHeadless::logsItsStatusAndEndsCleanlyOnASignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestHeadless::logsItsStatusAndEndsCleanlyOnASignal()
{
    QFETCH(int, signalNumber);
    HeadlessOven f;
    QVERIFY(f.start());
    QTRY_VERIFY2_WITH_TIMEOUT(f.todaysRecord().contains(",1,Flow,"), f.monitor.errorOutput().constData(),
                              milliseconds(kFoundTimeout));

    QElapsedTimer ending;
    ending.start();
    const int exitCode = f.monitor.signalAndWait(signalNumber, kEndTimeout + kEndSlack);

    QCOMPARE(exitCode, 0);
    QVERIFY2(ending.elapsed() < milliseconds(kEndTimeout + kEndSlack), qPrintable(QString::number(ending.elapsed())));
    const QByteArray log = f.monitor.errorOutput();
    // Each line carries the local time with its offset, then the status as the window shows it.
    const QRegularExpression found(QStringLiteral(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d Found: KVD7351$)"),
        QRegularExpression::MultilineOption);
    QVERIFY2(found.match(QString::fromLocal8Bit(log)).hasMatch(), log.constData());
    // Everything read before the signal is on disk, and the end is recorded.
    QVERIFY2(f.todaysRecord().endsWith(",,,,stopped\n"), f.todaysRecord().right(200).constData());
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->receivedCount("I?") > 0, true, milliseconds(kStartTimeout));
}

void TestHeadless::publishesToABrokerAndTellsWhenItIsGone()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber subscriber(broker.port());
    QVERIFY(subscriber.subscribe("instrument-monitor/oven/#"));

    // A clean end: "online", retained values, then "offline".
    {
        HeadlessOven f;
        QVERIFY(f.start({QStringLiteral("--publish"), broker.url()}));
        QVERIFY2(subscriber.waitForPayload("instrument-monitor/oven/status", "online"), f.monitor.errorOutput().constData());
        QVERIFY(subscriber.waitFor([](const QList<TestSubscriber::Message> &messages) {
            for (const TestSubscriber::Message &message : messages) {
                if (message.topic == "instrument-monitor/oven/channel/1" && message.payload.contains("\"label\":\"Flow\""))
                    return true;
            }
            return false;
        }));
        QCOMPARE(f.monitor.signalAndWait(SIGTERM, kEndTimeout + kEndSlack), 0);
        const auto retained = TestSubscriber::retained(broker.port(), "instrument-monitor/oven/#");
        QVERIFY(retained);
        QCOMPARE(retained->value("instrument-monitor/oven/status"), QByteArray("offline"));
        QVERIFY(retained->value("instrument-monitor/oven/channel/1").contains("\"stale\":false"));
    }

    // Killed: the broker says "offline" for it, through its last will.
    {
        HeadlessOven f;
        QVERIFY(f.start({QStringLiteral("--publish"), broker.url()}));
        QVERIFY(subscriber.waitFor([](const QList<TestSubscriber::Message> &) { return true; }));
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.payloads("instrument-monitor/oven/status").count("online"), 2,
                                  milliseconds(kFoundTimeout));
        QCOMPARE(f.monitor.signalAndWait(SIGKILL, kEndTimeout + kEndSlack), -1);
        QVERIFY(subscriber.waitFor([](const QList<TestSubscriber::Message> &messages) {
            return messages.last().topic == "instrument-monitor/oven/status" && messages.last().payload == "offline";
        }));
    }
}

void TestHeadless::fileSizeLimitStopsTheRecordNotTheMonitor()
{
    // Today's file is already past the limit, and its last row was cut when an earlier run met it.
    constexpr rlim_t kLimitBytes = 30000;
    const QByteArray row = "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,Flow,12.5,\n";
    const QByteArray whole = "time_utc,time_local,channel,label,value,event\n" + row.repeated(int(kLimitBytes / row.size()) + 100);
    HeadlessOven f;
    QVERIFY(f.monitor.isValid());
    QVERIFY(QDir().mkpath(f.monitor.filePath(QStringLiteral("oven-records"))));
    QFile file(f.todaysRecordPath());
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(whole + row.left(40)) == whole.size() + 40);
    file.close();

    // The monitor inherits the limit, as from prlimit or a service's LimitFSIZE.
    rlimit oldLimit{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &oldLimit) == 0);
    rlimit limit = oldLimit;
    limit.rlim_cur = kLimitBytes;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    const bool started = f.start();
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    QVERIFY(started);

    // It records nothing, says why, and goes on to find the instrument; a monitor the signal ended
    // stops the wait at once.
    QTRY_VERIFY_WITH_TIMEOUT(!f.monitor.isRunning() || f.monitor.errorOutput().contains("Found: KVD7351"),
                             milliseconds(kFoundTimeout));
    QVERIFY2(f.monitor.isRunning(), f.monitor.errorOutput().constData());
    QVERIFY2(f.monitor.errorOutput().contains("Readings are not recorded: "), f.monitor.errorOutput().constData());
    QCOMPARE(f.monitor.signalAndWait(SIGTERM, kEndTimeout + kEndSlack), 0);
    // The cut row is gone, and nothing was added past the limit.
    QCOMPARE(f.todaysRecord(), whole);
}

void TestHeadless::secondStartOfTheSameSettingsLeavesEverythingToTheFirst()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber subscriber(broker.port());
    QVERIFY(subscriber.subscribe("instrument-monitor/oven/#"));
    HeadlessOven first;
    QVERIFY(first.start({QStringLiteral("--publish"), broker.url()}));
    QTRY_VERIFY2_WITH_TIMEOUT(first.todaysRecord().contains(",1,Flow,"), first.monitor.errorOutput().constData(),
                              milliseconds(kFoundTimeout));

    // Another copy of the same name, told to use the first one's settings file.
    MonitorCopy second(QStringLiteral("oven"));
    QVERIFY2(second.isValid(), qPrintable(second.errorString()));
    QElapsedTimer refusal;
    refusal.start();
    second.start({},
                 {QStringLiteral("--headless"), QStringLiteral("--publish"), broker.url(), QStringLiteral("--config"),
                  first.monitor.filePath(QStringLiteral("oven.ini"))},
                 {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")});

    QCOMPARE(second.waitForExit(kStartTimeout), 1);
    qInfo("the second copy ended after %lld ms", refusal.elapsed());
    const QByteArray log = second.errorOutput();
    QVERIFY2(log.contains(" oven is already running (pid " + QByteArray::number(first.monitor.processId()) + ")\n"),
             log.constData());
    // It took no part: the first copy alone started the record and says "online", and no port
    // failure of the second reached the record.
    QVERIFY(subscriber.sync());
    QCOMPARE(subscriber.payloads("instrument-monitor/oven/status"), QList<QByteArray>{"online"});
    const QByteArray record = first.todaysRecord();
    QCOMPARE(record.count(",,,,started\n"), 1);
    QVERIFY2(!record.contains("port error"), record.constData());
    QVERIFY(first.monitor.isRunning());
    QVERIFY(first.monitor.terminate(kEndTimeout + kEndSlack));
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
