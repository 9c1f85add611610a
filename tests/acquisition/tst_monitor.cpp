// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Start-up, loading the settings into the port and the window, and saving them.
class TestMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUpWithoutFileUsesDefaults();
    void loadedSettingsReachPortAndWindow();
    void fileWithOnlyLineOneKeepsItsApplicationName();
    void refusedPortNumberFallsBackAndLeavesTheFile();
    void saveWritesReadsBackAndSearchesAgain();
    void saveThatCannotWriteChangesNothing();
    void fileNotTakenWholeIsKeptAsideByTheFirstSave_data();
    void fileNotTakenWholeIsKeptAsideByTheFirstSave();
    void leftoversOfKilledSavesAreRemovedOnStart();
    void settingsClosedWithoutSavingResumeTheSampling();
    void readingsAndEventsLeaveTheCoreInOrder();
    void readingsOfOneReadShareTheirMoment();
};

void TestMonitor::startUpWithoutFileUsesDefaults()
{
    MonitorFixture f;
    // Without a settings file, start shows "wait...", the default record and port 1, and enters
    // the search with the port still closed.
    f.monitor->start();

    QCOMPARE(f.view.status(), QStringLiteral("wait..."));
    QCOMPARE(f.view.colour, StatusColour::Wait);
    QVERIFY(f.view.detail.isEmpty()); // no file is the normal first start
    QVERIFY(f.view.shownSettings);
    QCOMPARE(*f.view.shownSettings, SettingsRecord{});
    // The shown path uses the platform's own separators.
    QCOMPARE(f.monitor->location().settingsFileShown(), QDir::toNativeSeparators(f.iniPath()));
    QCOMPARE(f.port->portNumber(), 1);
    QVERIFY(f.monitor->search().isSearching());
    // Default settings leave the sampling count stopped.
    QVERIFY(!f.monitor->sampling().isRunning());
    QVERIFY(!f.port->isOpen());
    QVERIFY(!QFile::exists(f.iniPath())); // nothing is written until the user saves
}

void TestMonitor::loadedSettingsReachPortAndWindow()
{
    MonitorFixture f;
    f.writeIni("7,\"19200\",\"pw\",3,\"BOX1\"\r\n\"Volts, DC\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n");
    f.monitor->start();

    const SettingsRecord &shown = *f.view.shownSettings;
    QCOMPARE(shown.portNumber, qint16(7));
    QCOMPARE(shown.baudRate, QByteArray("19200"));
    QCOMPARE(shown.applicationName, QByteArray("BOX1"));
    QCOMPARE(shown.label(1), QByteArray("Volts, DC"));
    QCOMPARE(shown.label(8), QByteArray("h"));
    QCOMPARE(f.port->portNumber(), 7);
    // These loaded settings start the sampling count, which the defaults leave stopped.
    QVERIFY(f.monitor->sampling().isRunning());

    f.monitor->search().searchTick();
    // The file's baud rate reaches the port format when the tick opens it, and both port and baud
    // appear in the status prefix.
    QCOMPARE(f.port->format->baudRate, 19200);
    f.port->inject("hello\r");
    QCOMPARE(f.view.status(), QStringLiteral("COM:7 Baud:19200 COM data: hello"));
}

void TestMonitor::fileWithOnlyLineOneKeepsItsApplicationName()
{
    MonitorFixture f;
    f.writeIni("7,\"19200\",\"pw\",3,\"BOX1\"\r\n");
    f.monitor->start();

    SettingsRecord expected;
    expected.applicationName = "BOX1";
    // Only the application name is taken from the incomplete file; every other field keeps its
    // default.
    QCOMPARE(*f.view.shownSettings, expected);
    QCOMPARE(f.monitor->settings(), expected);
    // The file is there but not used: the reason stays in view until the next save.
    QVERIFY(f.view.settingsFileProblem.contains(QStringLiteral("line 2 is missing")));
}

void TestMonitor::refusedPortNumberFallsBackAndLeavesTheFile()
{
    MonitorFixture f;
    const QByteArray file = "9,\"4800\",\"pw\",3,\"BOX1\"\r\n\"a\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n";
    f.writeIni(file);
    // A refused port number makes the record fall back to defaults except its application name.
    // The port goes back to number 1, and the file stays byte for byte as it was.
    f.port->refusedPorts = {9};
    f.monitor->start();

    SettingsRecord expected;
    expected.applicationName = "BOX1";
    QCOMPARE(*f.view.shownSettings, expected);
    QCOMPARE(f.port->portNumber(), 1);
    QFile ini(f.iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), file);
}

void TestMonitor::saveWritesReadsBackAndSearchesAgain()
{
    MonitorFixture f;
    f.startAndFind();
    QVERIFY(f.port->isOpen());

    SettingsRecord edited;
    edited.portNumber = 4;
    edited.sampleTime = 5;
    edited.labels[0] = "Flow, l/min";
    // An empty string means the save succeeded.
    QVERIFY(f.monitor->saveSettings(edited).isEmpty());

    // A save closes the open port and returns to "wait..." and the search. It also applies the
    // edited record, port 4 included.
    QVERIFY(!f.port->isOpen());
    QCOMPARE(f.port->closeCount, 1);
    QCOMPARE(f.view.status(), QStringLiteral("wait..."));
    QCOMPARE(f.view.colour, StatusColour::Wait);
    QVERIFY(f.monitor->search().isSearching());
    QCOMPARE(f.monitor->settings(), edited);
    QCOMPARE(*f.view.shownSettings, edited);
    QCOMPARE(f.port->portNumber(), 4);
    QFile ini(f.iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // The file holds exactly what formatSettings makes of the record.
    QCOMPARE(ini.readAll(), formatSettings(edited));

    // The next tick reopens the port under the new settings.
    f.monitor->search().searchTick();
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.view.status(), QStringLiteral("Searching for uc code..."));
}

void TestMonitor::saveThatCannotWriteChangesNothing()
{
    MonitorFixture f;
    f.startAndFind();
    // A folder where the file should be: no save can replace it.
    QVERIFY(QDir(f.dir.path()).mkdir(QFileInfo(f.iniPath()).fileName()));

    SettingsRecord edited;
    edited.portNumber = 4;
    const QString failure = f.monitor->saveSettings(edited);

    // The failed save returns its reason, and that reason is shown as the alarm detail. The port
    // stays open, and the settings keep their defaults.
    QVERIFY(!failure.isEmpty());
    QCOMPARE(f.view.status(), QStringLiteral("Settings not saved!"));
    QCOMPARE(f.view.colour, StatusColour::Alarm);
    QCOMPARE(f.view.detail, failure);
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.monitor->settings(), SettingsRecord{});
}

void TestMonitor::fileNotTakenWholeIsKeptAsideByTheFirstSave_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("defaultsApply");

    QTest::newRow("line 2 missing") << QByteArray("7,\"19200\",\"pw\",3,\"BOX1\"\r\n") << true;
    QTest::newRow("port beyond 16 bits")
        << QByteArray("70000,\"9600\",\"-\",0,\"KVD7351\"\r\n\"a\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n") << true;
    QTest::newRow("an extra field on line 1")
        << QByteArray("1,\"9600\",\"-\",0,\"KVD7351\",\"X\"\r\n\"A1\",\"A2\",\"A3\",\"A4\"\r\n\"A5\",\"A6\",\"A7\",\"A8\"\r\n")
        << false;
}

void TestMonitor::fileNotTakenWholeIsKeptAsideByTheFirstSave()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, defaultsApply);
    MonitorFixture f;
    f.writeIni(file);
    // A .bad file is already there and must survive the save.
    QFile earlier(f.iniPath() + QLatin1String(".bad"));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier one, never replaced");
    earlier.close();
    f.monitor->start();
    QVERIFY(!f.view.settingsFileProblem.isEmpty());
    QCOMPARE(f.monitor->settings().label(8) == "A8", !defaultsApply); // labels read line by line

    SettingsRecord edited = f.monitor->settings();
    edited.sampleTime = 5;
    QVERIFY(f.monitor->saveSettings(edited).isEmpty());

    auto bytesOf = [](const QString &path) {
        QFile read(path);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray("<missing>");
    };
    // With .bad taken, the file that was not taken whole is kept as .bad.2, and the new file is
    // written in its place.
    QCOMPARE(bytesOf(f.iniPath() + QLatin1String(".bad.2")), file);
    QCOMPARE(bytesOf(f.iniPath() + QLatin1String(".bad")), QByteArray("an earlier one, never replaced"));
    QCOMPARE(bytesOf(f.iniPath()), formatSettings(edited));
    // A successful save clears the problem shown.
    QVERIFY(f.view.settingsFileProblem.isEmpty());

    // The file is whole now: the next save keeps nothing aside.
    QVERIFY(f.monitor->saveSettings(edited).isEmpty());
    QVERIFY(!QFile::exists(f.iniPath() + QLatin1String(".bad.3")));
}

void TestMonitor::leftoversOfKilledSavesAreRemovedOnStart()
{
    MonitorFixture f;
    f.writeSettings(SettingsRecord{});
    auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile file(f.dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(put(QStringLiteral("labmon.ini.saving-a1B2c3"), "1,\"96"));            // ours, cut short
    QVERIFY(put(QStringLiteral("labmon.ini.Xy12Zq"), formatSettings(SettingsRecord{}))); // an earlier version's
    QVERIFY(put(QStringLiteral("labmon.ini.q9W8e7"), QByteArray()));
    QVERIFY(put(QStringLiteral("labmon.ini.backup"), "the user's own notes"));        // not ours
    QVERIFY(put(QStringLiteral("other.ini.saving-a1B2c3"), "another copy's"));

    f.monitor->start();

    // What is left must be the settings file, the user's own file and the other file's leftover;
    // on systems other than Unix, the ".saving-" file is left as well.
    QStringList left = QDir(f.dir.path()).entryList(QDir::Files);
    left.sort();
    QStringList expected{QStringLiteral("labmon.ini"), QStringLiteral("labmon.ini.backup"),
                         QStringLiteral("other.ini.saving-a1B2c3")};
#ifndef Q_OS_UNIX
    // Saves go through QSaveFile here, whose files are "<name>." and six letters or digits: the
    // ".saving-" form is the Unix store's own, and nothing of this system's.
    expected.insert(2, QStringLiteral("labmon.ini.saving-a1B2c3"));
#endif
    QCOMPARE(left, expected);
}

void TestMonitor::settingsClosedWithoutSavingResumeTheSampling()
{
    MonitorFixture f;
    f.writeSampleTime(3);
    f.monitor->start();
    // Opening the settings stops the sampling count; closing them without a save restarts it.
    f.monitor->settingsOpened();
    QVERIFY(!f.monitor->sampling().isRunning());

    f.monitor->settingsClosedWithoutSaving();

    QVERIFY(f.monitor->sampling().isRunning());
}

void TestMonitor::readingsAndEventsLeaveTheCoreInOrder()
{
    MonitorFixture f;
    // Every open fails with the invalid-port error.
    f.port->openError = {SerialError::InvalidPortNumber, QStringLiteral("no such device")};
    f.monitor->start();
    // A port that stays unusable is news once; the silence after it, each time it is reported.
    for (int tick = 0; tick < 3; ++tick)
        f.monitor->search().searchTick();
    // Three failing ticks give one port error event, not three. They also give one "no response"
    // event, when the third tick reports the silence.
    QCOMPARE(f.observer.takeUntimed(), (QStringList{"event started", "event port error 8002", "event no response"}));

    f.port->openError = {};
    // With the error cleared, the tick opens the port and sends the query.
    f.monitor->search().searchTick();
    // These are two identity lines, a reading, a line for channel 9 and a value beyond single
    // precision.
    f.port->inject("KVD7351\rKVD7351\rC01=12.5\rC09=1\rC03=1E39\r");
    f.monitor->resetChannel(2);
    f.monitor->resetChannel(7); // no such command: nothing happens
    // shutdown records the stopped event.
    f.monitor->shutdown();

    // Found once per search, however often the instrument names itself; a line that is no value
    // of a channel, or one beyond single precision, is no reading.
    QCOMPARE(f.observer.takeUntimed(),
             (QStringList{"event found KVD7351", "reading 1 12.5", "event reset 2", "event stopped"}));
}

void TestMonitor::readingsOfOneReadShareTheirMoment()
{
    MonitorFixture f;
    f.startAndOpen();
    f.port->inject("KVD7351\r");
    // A clock that moves on every time it is read.
    f.monitor->setClock({[&f] { return f.utcMs++; }, [&f] { return f.steadyMs++; }});
    // Earlier items are dropped, so only the lines below are compared, together with their time.
    f.observer.items.clear();

    // Three lines in one inject make one read; the next inject is a second read.
    f.port->inject("C01=1\rC02=2\rC03=3\r");
    f.port->inject("C04=4\r");

    // Trace from utcMs = u: the first read takes u for all three readings and leaves u + 1. The
    // second read takes u + 1 and leaves u + 2, so the times are the final value minus 2 and minus
    // 1.
    const QString first = QString::number(f.utcMs - 2);
    const QString second = QString::number(f.utcMs - 1);
    QCOMPARE(f.observer.items, (QStringList{"reading 1 1 @" + first, "reading 2 2 @" + first, "reading 3 3 @" + first,
                                            "reading 4 4 @" + second}));
}

QTEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"
