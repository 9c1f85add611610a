// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "e2e/monitor_copy.h"
#include "e2e/sim_process.h"

#include <QFile>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kStartTimeout = 10s;
constexpr auto kAlarmTimeout = 15s;
// How long the flood is watched after the alarm: at the 10 MB a second the unbounded queue grew by,
// any growth would show many times over.
constexpr auto kWatch = 4s;

constexpr int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

// An instrument that names itself nonstop and never reads: every identification asks for a
// reading, which it never takes. The monitor must say so and keep its memory.
class TestDeviceNeverReads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandsAreDroppedWithAnAlarmAndMemoryStaysFlat();
};

void TestDeviceNeverReads::commandsAreDroppedWithAnAlarmAndMemoryStaysFlat()
{
    MonitorCopy monitor(QStringLiteral("labmon"));
    QVERIFY2(monitor.isValid(), qPrintable(monitor.errorString()));
    // Sample time 0: every identity line asks for a reading at once.
    QVERIFY(monitor.writeSettings("1,\"9600\",\"-\",0,\"KVD7351\"\r\n\"a\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n"));
    SimProcess sim({"--link", monitor.filePath(QStringLiteral("com1")), "--spam-identity", "--never-read", "--quiet"});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    monitor.start({}, {QStringLiteral("--headless")}, {QStringLiteral("DISPLAY")});

    QTRY_VERIFY2_WITH_TIMEOUT(monitor.errorOutput().contains("COM Port comm-error! 8022"),
                              monitor.errorOutput().right(2000).constData(), milliseconds(kAlarmTimeout));
    QVERIFY2(monitor.errorOutput().contains("does not read"), monitor.errorOutput().right(2000).constData());

    const qint64 before = residentKiB(monitor.processId());
    QTest::qWait(milliseconds(kWatch));
    const qint64 after = residentKiB(monitor.processId());
    QVERIFY(monitor.isRunning());
    qInfo("resident memory with a device that never reads: %lld KiB, %lld KiB %lld s later", before, after,
          qint64(std::chrono::duration_cast<std::chrono::seconds>(kWatch).count()));
#ifndef MONITOR_SANITIZED
    // A sanitizer's allocator keeps freed memory aside on purpose: there only the alarm is checked.
    QVERIFY2(after - before < 8 * 1024, qPrintable(QStringLiteral("%1 KiB -> %2 KiB").arg(before).arg(after)));
#endif
    QVERIFY(monitor.terminate(kStartTimeout));
}

QTEST_GUILESS_MAIN(TestDeviceNeverReads)
#include "tst_device_never_reads.moc"
