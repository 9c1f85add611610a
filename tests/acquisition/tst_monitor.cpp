#include "monitor_fixture.h"

#include <QDir>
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
};

void TestMonitor::startUpWithoutFileUsesDefaults()
{
    MonitorFixture f;
    f.monitor->start();

    QCOMPARE(f.view.status(), QStringLiteral("wait..."));
    QCOMPARE(f.view.colour, StatusColour::Wait);
    QVERIFY(f.view.detail.isEmpty()); // no file is the normal first start
    QVERIFY(f.view.shownSettings);
    QCOMPARE(*f.view.shownSettings, SettingsRecord{});
    QCOMPARE(f.monitor->settingsPath(), f.iniPath());
    QCOMPARE(f.port->portNumber(), 1);
    QVERIFY(f.monitor->search().isSearching());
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
    QVERIFY(f.monitor->sampling().isRunning());

    f.monitor->search().searchTick();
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
    QCOMPARE(*f.view.shownSettings, expected);
    QCOMPARE(f.monitor->settings(), expected);
    QVERIFY(!f.view.detail.isEmpty()); // the file is there but not used: the tooltip says why
}

void TestMonitor::refusedPortNumberFallsBackAndLeavesTheFile()
{
    MonitorFixture f;
    const QByteArray file = "9,\"4800\",\"pw\",3,\"BOX1\"\r\n\"a\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n";
    f.writeIni(file);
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
    QVERIFY(f.monitor->saveSettings(edited).isEmpty());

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
    QCOMPARE(ini.readAll(), formatSettings(edited));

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

    QVERIFY(!failure.isEmpty());
    QCOMPARE(f.view.status(), QStringLiteral("Settings not saved!"));
    QCOMPARE(f.view.colour, StatusColour::Alarm);
    QCOMPARE(f.view.detail, failure);
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.monitor->settings(), SettingsRecord{});
}

QTEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"
