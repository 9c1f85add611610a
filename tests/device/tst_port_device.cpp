// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/port_device.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPortDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void portNumberNamesADevice_data();
    void portNumberNamesADevice();
};

void TestPortDevice::portNumberNamesADevice_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("linkTarget"); // a com<port> link in the settings folder, or none
    QTest::addColumn<QString>("path");       // "@" stands for the settings folder
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("describe");

    QTest::newRow("port 0 names nothing") << 0 << QString() << QString() << QString() << QString();
#ifdef Q_OS_WIN
    QTest::newRow("COM port") << 12 << QString() << "COM12" << "COM12" << "COM12";
#else
    QTest::newRow("built-in port counts from ttyS0")
        << 1 << QString() << "/dev/ttyS0" << "/dev/ttyS0" << "/dev/ttyS0";
    QTest::newRow("a link in the settings folder wins")
        << 1 << "/dev/null" << "@/com1" << "/dev/null" << "@/com1 -> /dev/null";
    QTest::newRow("a dangling link still wins, and opens nothing")
        << 4 << "/dev/ttyUSB-unplugged" << "@/com4" << QString() << "@/com4 -> /dev/ttyUSB-unplugged";
    QTest::newRow("a link for another port is ignored")
        << 2 << QString() << "/dev/ttyS1" << "/dev/ttyS1" << "/dev/ttyS1";
#endif
}

void TestPortDevice::portNumberNamesADevice()
{
    QFETCH(int, port);
    QFETCH(QString, linkTarget);
    QFETCH(QString, path);
    QFETCH(QString, node);
    QFETCH(QString, describe);

    QTemporaryDir settingsFolder;
    QVERIFY(settingsFolder.isValid());
#ifndef Q_OS_WIN
    if (!linkTarget.isEmpty())
        QVERIFY(QFile::link(linkTarget, settingsFolder.filePath(QStringLiteral("com%1").arg(port))));
    else // a neighbour's link, which must not count
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), settingsFolder.filePath(QStringLiteral("com%1").arg(port + 1))));
#else
    Q_UNUSED(linkTarget);
#endif
    const auto expand = [&](QString text) { return text.replace(QLatin1Char('@'), settingsFolder.path()); };

    const QString found = serialDeviceForPort(port, settingsFolder.path());
    const PortDevice device = resolvePortDevice(found);

    QCOMPARE(found, expand(path));
    QCOMPARE(device.node, expand(node));
    QCOMPARE(device.describe(), expand(describe));
}

QTEST_GUILESS_MAIN(TestPortDevice)
#include "tst_port_device.moc"
