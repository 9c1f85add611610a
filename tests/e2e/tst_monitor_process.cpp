// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_copy.h"
#include "sim_process.h"

#include <QDate>
#include <QFile>
#include <QTest>

#include <csignal>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Generous, for a loaded machine: the first query goes out one search interval (2.5 s) after
// start-up, and only a fault makes the test wait the rest.
constexpr auto kFoundTimeout = 15s;
constexpr auto kStopTimeout = 10s;

constexpr int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

} // namespace

// The built executable, copied under another name beside its own settings file and port link, as
// a user installs a second copy for a second instrument.
class TestMonitorProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsItsInstrumentThroughItsOwnSettingsThenAsksForValues();
    void windowEndsWithoutTheQuestionOnASignal();
};

void TestMonitorProcess::findsItsInstrumentThroughItsOwnSettingsThenAsksForValues()
{
    MonitorCopy monitor(QStringLiteral("labmon"));
    QVERIFY2(monitor.isValid(), qPrintable(monitor.errorString()));
    // Port 3 and an application name of its own: the instrument is only reached and recognised
    // when the copy reads the settings file named after itself.
    QVERIFY(monitor.writeSettings("3,\"9600\",\"-\",0,\"LAB-7\"\r\n"
                                  "\"Flow\",\"Temp\",\"Level\",\"Pressure\"\r\n"
                                  "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"MyLabel8\"\r\n"));
    SimProcess sim({"--link", monitor.filePath(QStringLiteral("com3")), "--name", "LAB-7"});
    QVERIFY(sim.waitForDevices(1, kStopTimeout));

    QProcessEnvironment offscreen;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    monitor.start(offscreen);

    QTRY_VERIFY2_WITH_TIMEOUT(sim.receivedCount("RKA") > 0,
                              qPrintable(sim.errorOutput() + "\nmonitor: " + monitor.errorOutput()),
                              milliseconds(kFoundTimeout));
    QVERIFY(monitor.isRunning());

    // The conversation in its order: identify queries until the name comes back, then (with a
    // sample time of 0) one request for values.
    QList<QByteArray> conversation;
    for (const SimProcess::LogLine &line : sim.conversation()) {
        if (line.text == "I?" || line.text == "LAB-7" || line.text == "RKA")
            conversation.append(line.direction + ' ' + line.text);
    }
    const QByteArray log = sim.errorOutput();
    QVERIFY2(conversation.size() >= 3, log.constData());
    QCOMPARE(conversation.first(), QByteArray("<- I?"));
    const qsizetype answer = conversation.indexOf("-> LAB-7");
    QVERIFY2(answer > 0, log.constData());
    QVERIFY2(conversation.indexOf("<- RKA") > answer, log.constData());

    QVERIFY(monitor.terminate(kStopTimeout));
}

void TestMonitorProcess::windowEndsWithoutTheQuestionOnASignal()
{
    MonitorCopy monitor(QStringLiteral("labmon"));
    QVERIFY2(monitor.isValid(), qPrintable(monitor.errorString()));
    SimProcess sim({"--link", monitor.filePath(QStringLiteral("com1"))});
    QVERIFY(sim.waitForDevices(1, kStopTimeout));
    QProcessEnvironment offscreen;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    monitor.start(offscreen);
    QTRY_VERIFY_WITH_TIMEOUT(sim.receivedCount("RKA") > 0, milliseconds(kFoundTimeout));

    // The exit question would keep it running: a signal ends it as a Yes would, at once.
    QCOMPARE(monitor.signalAndWait(SIGTERM, kStopTimeout), 0);
    QFile record(monitor.filePath(QStringLiteral("labmon-records/") + QDate::currentDate().toString(Qt::ISODate)
                                  + QLatin1String(".csv")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    QVERIFY(record.readAll().endsWith(",,,,stopped\n"));
}

QTEST_GUILESS_MAIN(TestMonitorProcess)

#include "tst_monitor_process.moc"
