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
    QCOMPARE(f.monitor->SettingsPath(), f.iniPath());
    QCOMPARE(f.port->commPort(), 1);
    QVERIFY(f.monitor->search().isSearching());
    QVERIFY(!f.monitor->sampling().isRunning());
    QVERIFY(!f.port->portOpen());
    QVERIFY(!QFile::exists(f.iniPath())); // nothing is written until the user saves
}

void TestMonitor::loadedSettingsReachPortAndWindow()
{
    MonitorFixture f;
    f.writeIni("7,\"19200\",\"pw\",3,\"BOX1\"\r\n\"Volts, DC\",\"b\",\"c\",\"d\"\r\n\"e\",\"f\",\"g\",\"h\"\r\n");
    f.monitor->start();

    const SettingsRecord &shown = *f.view.shownSettings;
    QCOMPARE(shown.ComPort, qint16(7));
    QCOMPARE(shown.Baud, QByteArray("19200"));
    QCOMPARE(shown.ucApp, QByteArray("BOX1"));
    QCOMPARE(shown.label(1), QByteArray("Volts, DC"));
    QCOMPARE(shown.label(8), QByteArray("h"));
    QCOMPARE(f.port->commPort(), 7);
    QVERIFY(f.monitor->sampling().isRunning());

    f.monitor->search().InitPort();
    QCOMPARE(f.port->settings, QByteArray("19200,n,8,1"));
    f.port->inject("hello\r");
    QCOMPARE(f.view.status(), QStringLiteral("COM:7 Baud:19200 COM data: hello"));
}

void TestMonitor::fileWithOnlyLineOneKeepsItsApplicationName()
{
    MonitorFixture f;
    f.writeIni("7,\"19200\",\"pw\",3,\"BOX1\"\r\n");
    f.monitor->start();

    SettingsRecord expected;
    expected.ucApp = "BOX1";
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
    expected.ucApp = "BOX1";
    QCOMPARE(*f.view.shownSettings, expected);
    QCOMPARE(f.port->commPort(), 1);
    QFile ini(f.iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), file);
}

void TestMonitor::saveWritesReadsBackAndSearchesAgain()
{
    MonitorFixture f;
    f.startAndFind();
    QVERIFY(f.port->portOpen());

    SettingsRecord edited;
    edited.ComPort = 4;
    edited.STime = 5;
    edited.UserLabel[0] = "Flow, l/min";
    QVERIFY(f.monitor->SaveSettings(edited).isEmpty());

    QVERIFY(!f.port->portOpen());
    QCOMPARE(f.port->closeCount, 1);
    QCOMPARE(f.view.status(), QStringLiteral("wait..."));
    QCOMPARE(f.view.colour, StatusColour::Wait);
    QVERIFY(f.monitor->search().isSearching());
    QCOMPARE(f.monitor->settings(), edited);
    QCOMPARE(*f.view.shownSettings, edited);
    QCOMPARE(f.port->commPort(), 4);
    QFile ini(f.iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), FormatSettings(edited));

    f.monitor->search().InitPort();
    QVERIFY(f.port->portOpen());
    QCOMPARE(f.view.status(), QStringLiteral("Searching for uc code..."));
}

void TestMonitor::saveThatCannotWriteChangesNothing()
{
    MonitorFixture f;
    f.startAndFind();
    // A folder where the file should be: no save can replace it.
    QVERIFY(QDir(f.dir.path()).mkdir(QFileInfo(f.iniPath()).fileName()));

    SettingsRecord edited;
    edited.ComPort = 4;
    const QString failure = f.monitor->SaveSettings(edited);

    QVERIFY(!failure.isEmpty());
    QCOMPARE(f.view.status(), QStringLiteral("Settings not saved!"));
    QCOMPARE(f.view.colour, StatusColour::Alarm);
    QCOMPARE(f.view.detail, failure);
    QVERIFY(f.port->portOpen());
    QCOMPARE(f.monitor->settings(), SettingsRecord{});
}

QTEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"
