// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/port_watcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The refresh is called directly, as the watcher's timer would; links and files stand in for
// devices.
class TestPortWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportsTheListOnlyWhenItChanges_data();
    void reportsTheListOnlyWhenItChanges();
};

// Each row names one change, written as "<what> <name>", and the rows the watcher must report
// after it.
void TestPortWatcher::reportsTheListOnlyWhenItChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("shown"); // "<number> <name> <device>", "@" for the folder

    QTest::newRow("an entry is made") << "link com2" << QStringList{"1 com1 @/dev/ttyUSB0", "2 com2 @/dev/ttyUSB1"};
    // A system port that no com link leads to is listed with number 0 and its device path as its
    // name.
    QTest::newRow("an adapter is plugged in")
        << "plug ttyACM0" << QStringList{"1 com1 @/dev/ttyUSB0", "0 @/dev/ttyACM0 @/dev/ttyACM0"};
    // When the file behind a link is removed, the entry stays under its number and name, but with
    // an empty device.
    QTest::newRow("the adapter of an entry is pulled") << "unplug ttyUSB0" << QStringList{"1 com1 "};
    // Marking the link's path as open here is enough for its entry to be shown as this copy's.
    QTest::newRow("this copy opens a port") << "open com1" << QStringList{"1 com1 @/dev/ttyUSB0 (here)"};
}

void TestPortWatcher::reportsTheListOnlyWhenItChanges()
{
#ifdef Q_OS_WIN
    QSKIP("no com<N> entries on Windows");
#else
    QFETCH(QString, change);
    QFETCH(QStringList, shown);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Files in "dev" play the devices, and the catalog reads the com<N> links in "settings".
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dev")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("settings")));
    for (const char *device : {"dev/ttyUSB0", "dev/ttyUSB1", "dev/ttyACM0"}) {
        QFile file(dir.filePath(QLatin1String(device)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("dev/ttyUSB0")), dir.filePath(QStringLiteral("settings/com1"))));
    // The lambda captures this list by reference, so appending to it later changes what the next
    // refresh sees.
    QList<PortCatalog::SystemPort> system;

    PortWatcher watcher(PortCatalog(dir.filePath(QStringLiteral("settings")), {}), [&] { return system; });
    QSignalSpy changes(&watcher, &PortWatcher::portsChanged);
    // Start reports the first list at once. A refresh with nothing changed must then stay silent.
    watcher.start();
    QCOMPARE(changes.count(), 1);
    watcher.refresh();
    QCOMPARE(changes.count(), 1);

    const QString what = change.section(QLatin1Char(' '), 0, 0);
    const QString name = change.section(QLatin1Char(' '), 1);
    if (what == QLatin1String("link"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("dev/ttyUSB1")), dir.filePath(QStringLiteral("settings/") + name)));
    else if (what == QLatin1String("plug"))
        system.append({dir.filePath(QStringLiteral("dev/") + name), {}, {}, {}, {}, {}});
    else if (what == QLatin1String("unplug"))
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("dev/") + name)));
    else if (what == QLatin1String("open"))
        watcher.setDeviceOpenHere(dir.filePath(QStringLiteral("settings/") + name));
    // Of these two refreshes, only the first may emit, because only it sees the change. That
    // brings the count to exactly 2.
    watcher.refresh();
    watcher.refresh();

    QCOMPARE(changes.count(), 2);
    QStringList rows;
    // The first argument of the last emission is the QList<PortEntry> that was reported.
    for (const PortEntry &entry : changes.constLast().constFirst().value<QList<PortEntry>>())
        rows.append(QStringLiteral("%1 %2 %3%4")
                        .arg(entry.number)
                        .arg(entry.displayName(), entry.device,
                             entry.use == PortEntry::Use::ThisCopy ? QStringLiteral(" (here)") : QString()));
    // For example, "@/dev/ttyUSB0" becomes "<temp dir>/dev/ttyUSB0".
    for (QString &row : shown)
        row.replace(QLatin1Char('@'), dir.path());
    QCOMPARE(rows, shown);
    // ports() has to agree with the list that was last emitted.
    QCOMPARE(watcher.ports().size(), shown.size());
#endif
}

QTEST_GUILESS_MAIN(TestPortWatcher)
#include "tst_port_watcher.moc"
