// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "app/command_line.h"
#include "app/settings_place.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

// Where a copy keeps its files, and what its command line asks for.
class TestSettingsPlace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the facts of one start and the three places expected from them, compared as
    // absolute paths.
    void placeOfTheFiles_data();
    void placeOfTheFiles();
    void commandLine_data();
    void commandLine();
};

// Columns: the executable's folder, whether that folder is writable, whether it already holds
// settings, the --config and --records values (empty when not given), then the settings file,
// companion file and records folder expected.
void TestSettingsPlace::placeOfTheFiles_data()
{
    QTest::addColumn<QString>("executableFolder");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("hasSettings");
    QTest::addColumn<QString>("configFile");
    QTest::addColumn<QString>("recordsOption");
    QTest::addColumn<QString>("settingsFile");
    QTest::addColumn<QString>("companionFile");
    QTest::addColumn<QString>("recordsFolder");

    // A writable folder keeps everything beside the executable, and all three names come from the
    // executable's name: oven.ini, oven.conf and oven-records.
    QTest::newRow("a copy in a folder of the user's")
        << "/home/ann/lab" << true << false << "" << ""
        << "/home/ann/lab/oven.ini" << "/home/ann/lab/oven.conf" << "/home/ann/lab/oven-records";
    // A folder that cannot be written still keeps the files beside the executable when settings
    // are already there.
    QTest::newRow("a copy beside its own settings in a folder it cannot write")
        << "/opt/lab" << false << true << "" << ""
        << "/opt/lab/oven.ini" << "/opt/lab/oven.conf" << "/opt/lab/oven-records";
    // With neither, the files go under the config home and the data home, each in an
    // instrument-monitor folder.
    QTest::newRow("an installed copy")
        << "/usr/bin" << false << false << "" << ""
        << "/home/ann/.config/instrument-monitor/oven.ini" << "/home/ann/.config/instrument-monitor/oven.conf"
        << "/home/ann/.local/share/instrument-monitor/oven-records";
    // The companion file and the records folder take their base name from the named file, bath,
    // and not from the executable, oven.
    QTest::newRow("--config names the file; the rest lives beside it")
        << "/usr/bin" << false << false << "/etc/instrument-monitor/bath.ini" << ""
        << "/etc/instrument-monitor/bath.ini" << "/etc/instrument-monitor/bath.conf"
        << "/etc/instrument-monitor/bath-records";
    // Only the records folder moves; the settings and companion files still follow --config.
    QTest::newRow("--records moves the records only")
        << "/usr/bin" << false << false << "/etc/instrument-monitor/bath.ini" << "/var/lib/instrument-monitor/bath"
        << "/etc/instrument-monitor/bath.ini" << "/etc/instrument-monitor/bath.conf"
        << "/var/lib/instrument-monitor/bath";
}

void TestSettingsPlace::placeOfTheFiles()
{
    QFETCH(QString, executableFolder);
    QFETCH(bool, writable);
    QFETCH(bool, hasSettings);
    QFETCH(QString, configFile);
    QFETCH(QString, recordsOption);
    QFETCH(QString, settingsFile);
    QFETCH(QString, companionFile);
    QFETCH(QString, recordsFolder);

    // The facts are set by hand, so nothing on this machine decides the outcome.
    SettingsPlace::Facts facts;
    // The executable is called oven in every row, which is why the expected names start with oven
    // unless --config names another file.
    facts.executable = {executableFolder, QStringLiteral("oven"), "oven"};
    // An empty column means the option was not given: the optional stays unset rather than holding
    // an empty string.
    if (!configFile.isEmpty())
        facts.configFile = configFile;
    if (!recordsOption.isEmpty())
        facts.recordsFolder = recordsOption;
    facts.executableFolderWritable = writable;
    facts.executableFolderHasSettings = hasSettings;
    // Fixed homes give the installed-copy row an exact expectation on any machine.
    facts.configHome = QStringLiteral("/home/ann/.config");
    facts.dataHome = QStringLiteral("/home/ann/.local/share");

    const SettingsPlace place = SettingsPlace::choose(facts);

    // The places as absolute paths in Qt's form: on Windows a path from the root gains the drive.
    const auto absolute = [](const QString &path) { return QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath(); };
    QCOMPARE(absolute(place.location.settingsFileShown()), absolute(settingsFile));
    QCOMPARE(absolute(place.location.companionFileShown()), absolute(companionFile));
    QCOMPARE(absolute(place.location.recordsFolder), absolute(recordsFolder));
    // Every choice must come with a reason, whichever case picked it.
    QVERIFY(!place.why.isEmpty());
}

// runs is false for --help, --version and every error; the error column holds only a piece of the
// message.
void TestSettingsPlace::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<bool>("headless");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("publish");
    QTest::addColumn<QString>("error"); // part of it

    QTest::newRow("no options: the window") << QStringList{} << true << false << "" << "" << "";
    QTest::newRow("a service") << QStringList{"--headless", "--config", "/etc/x/a.ini"} << true << true << "/etc/x/a.ini"
                               << "" << "";
    QTest::newRow("another broker") << QStringList{"--publish", "mqtt://lab:1883"} << true << false << ""
                                    << "mqtt://lab:1883" << "";
    QTest::newRow("help") << QStringList{"--help"} << false << false << "" << "" << "";
    QTest::newRow("version") << QStringList{"--version"} << false << false << "" << "" << "";
    QTest::newRow("unknown option") << QStringList{"--fast"} << false << false << "" << "" << "Unknown option";
    QTest::newRow("value missing") << QStringList{"--config"} << false << false << "" << "" << "Missing value";
    // A stray argument is refused, and the message must quote it.
    QTest::newRow("stray argument") << QStringList{"oven.ini"} << false << false << "" << "" << "oven.ini";
}

void TestSettingsPlace::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, runs);
    QFETCH(bool, headless);
    QFETCH(QString, config);
    QFETCH(QString, publish);
    QFETCH(QString, error);

    // As in argv, the first element is the program's name; the rows give only what follows it.
    const CommandLine line = CommandLine::parse(QStringList{QStringLiteral("instrument-monitor")} + arguments);

    QCOMPARE(line.runs(), runs);
    QCOMPARE(line.headless, headless);
    // value_or turns an option that was not given into the empty string of the row.
    QCOMPARE(line.configFile.value_or(QString()), config);
    QCOMPARE(line.publishUrl.value_or(QString()), publish);
    // Every text contains the empty string, so rows without an error pass here; the next line
    // checks that their message is really empty.
    QVERIFY2(line.error.contains(error), qPrintable(line.error));
    QCOMPARE(line.error.isEmpty(), error.isEmpty());
}

QTEST_GUILESS_MAIN(TestSettingsPlace)
#include "tst_settings_place.moc"
