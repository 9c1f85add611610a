// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "e2e/parent_watch.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Enough kills to land in every part of a save many times over: opening the temporary file,
// writing, syncing, renaming.
constexpr int kKills = 300;
// A save takes a fraction of a millisecond; delays up to a few saves long spread the kills over
// every point of one.
constexpr std::chrono::microseconds kLongestDelay{1500};

SettingsRecord recordNamed(const QByteArray &name, qint16 port)
{
    SettingsRecord record;
    record.portNumber = port;
    record.applicationName = name;
    // Long labels make the file span several writes' worth of bytes, so a cut can fall inside.
    for (std::size_t n = 0; n < record.labels.size(); ++n)
        record.labels[n] = name + QByteArray(200, char('a' + n));
    return record;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Everything in the folder but the settings file itself.
QStringList strayEntries(const QDir &folder, const QString &settingsName)
{
    QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeOne(settingsName);
    return entries;
}

} // namespace

class TestInterruptedSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settingsFileIsAlwaysOldOrNewWhenASaveIsKilled();
};

void TestInterruptedSave::settingsFileIsAlwaysOldOrNewWhenASaveIsKilled()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString settingsName = QStringLiteral("monitor.ini");
    const QString path = dir.filePath(settingsName);
    QDir folder(dir.path());
    const QRegularExpression temporaryName(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(settingsName)
                                            + QStringLiteral("\\.saving-[A-Za-z0-9]{6}")));
    const SettingsRecord records[] = {recordNamed("OLD", 1), recordNamed("NEW", 2)};
    const QByteArray bytes[] = {formatSettings(records[0]), formatSettings(records[1])};
    QCOMPARE(writeSettingsFile(path, records[0]), QString());

    QRandomGenerator random(20240612);
    int seen[2] = {0, 0};
    int leftOver = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        // The copy that saves: the other record over and over, as fast as it can, until killed.
        const int next = readBytes(path) == bytes[0] ? 1 : 0;
        const pid_t test = ::getpid();
        const pid_t saver = ::fork();
        QVERIFY(saver >= 0);
        if (saver == 0) {
            // Even a test killed on a timeout leaves no saver writing behind it.
            endWithParent(test);
            for (int n = next;; n ^= 1)
                writeSettingsFile(path, records[n]);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(int(kLongestDelay.count()))));
        ::kill(saver, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(saver, &status, 0), saver);
        QVERIFY(WIFSIGNALED(status));

        const QByteArray found = readBytes(path);
        const int which = found == bytes[0] ? 0 : found == bytes[1] ? 1 : -1;
        QVERIFY2(which >= 0, qPrintable(QStringLiteral("after kill %1 the file holds %2 bytes that are neither "
                                                       "the old nor the new record")
                                            .arg(kill)
                                            .arg(found.size())));
        ++seen[which];
        const SettingsLoad load = readSettingsFile(path, "CURRENT");
        QVERIFY2(load.ok, qPrintable(load.failure));
        QCOMPARE(load.record, records[which]);

        // A kill between writing the temporary file and renaming it over the target leaves that
        // file behind, under the save's own name. The monitor's next start clears such files away;
        // here that happens after every kill, so that every kill starts from one file.
        const QStringList strays = strayEntries(folder, settingsName);
        for (const QString &name : strays) {
            QVERIFY2(temporaryName.match(name).hasMatch(),
                     qPrintable(QStringLiteral("after kill %1 the folder holds %2").arg(kill).arg(name)));
        }
        leftOver += int(strays.size());
        removeLeftoverSaves(QFile::encodeName(path));
        QCOMPARE(strayEntries(folder, settingsName), QStringList());
    }
    // Both outcomes happened, so the kills did land before and after saves completed.
    QVERIFY2(seen[0] > 0 && seen[1] > 0, qPrintable(QStringLiteral("old %1 times, new %2 times").arg(seen[0]).arg(seen[1])));
    qInfo("%d kills: the old record stayed %d times, the new one was in place %d times; %d left a temporary file",
          kKills, seen[0], seen[1], leftOver);

    // Nothing of the test outlives it: the folder holds the settings file alone and goes with it.
    QCOMPARE(strayEntries(folder, settingsName), QStringList());
    QVERIFY(dir.remove());
    QVERIFY(!QFileInfo::exists(folder.path()));
}

QTEST_GUILESS_MAIN(TestInterruptedSave)
#include "tst_interrupted_save.moc"
