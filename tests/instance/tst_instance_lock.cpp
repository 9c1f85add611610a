// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "instance/instance_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A lock file as a copy that started `ageSeconds` ago left it: pid, program, host.
bool writeLock(const QString &path, qint64 pid, const QByteArray &program, int ageSeconds)
{
    // The lock records pid, program and host on one line each. The file's modification time is
    // then set back by ageSeconds to make the lock look that old.
    QFile file(path);
    const QByteArray content =
        QByteArray::number(pid) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    // Fails on the first step that fails. The flush comes before setFileTime so that no buffered
    // write lands later and resets the time to now.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush()
           && file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
}

QByteArray firstLine(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array. trimmed() drops the newline, so the result compares
    // directly with QByteArray::number(pid).
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray();
}

} // namespace

// Each test works in a fresh temporary folder that holds a settings file named oven. Its lock is
// oven.ini.lock beside it.
class TestInstanceLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void secondCopyOfOneSettingsFileIsToldWhoRuns();
    void lockOfARunningCopyHoldsHowEverOld();
    void lockOfACopyThatEndedIsTakenOver_data();
    void lockOfACopyThatEndedIsTakenOver();
    void otherSettingsFilesInTheFolderRunSideBySide();
    void folderThatTakesNoLockLetsTheCopyRun();

private:
    SettingsLocation oven() const { return SettingsLocation::beside(m_folder->path(), QStringLiteral("oven")); }

    // Replaced by init before every test and data row, so no lock file carries over from one test
    // to the next.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestInstanceLock::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestInstanceLock::secondCopyOfOneSettingsFileIsToldWhoRuns()
{
    InstanceLock first(oven());
    QCOMPARE(first.acquire(), InstanceLock::Outcome::Held);
    QCOMPARE(first.lockFilePath(), m_folder->filePath(QStringLiteral("oven.ini.lock")));

    InstanceLock second(oven());
    QCOMPARE(second.acquire(), InstanceLock::Outcome::HeldElsewhere);
    // The message names the pid written by the holder, here this very process.
    QCOMPARE(second.message(), QStringLiteral("oven is already running (pid %1)").arg(QCoreApplication::applicationPid()));
    // The holder acquiring again stays Held. A second instance's refusal does not disturb the
    // first.
    QCOMPARE(first.acquire(), InstanceLock::Outcome::Held);
}

void TestInstanceLock::lockOfARunningCopyHoldsHowEverOld()
{
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(running.waitForStarted());
    const QString path = m_folder->filePath(QStringLiteral("oven.ini.lock"));
    // The lock belongs to a live process, is a day old and names program "sleep". None of these
    // makes the lock be taken over.
    QVERIFY(writeLock(path, running.processId(), "sleep", 24 * 3600));

    InstanceLock lock(oven());
    QCOMPARE(lock.acquire(), InstanceLock::Outcome::HeldElsewhere);
    QCOMPARE(lock.message(), QStringLiteral("oven is already running (pid %1)").arg(running.processId()));
    // The refused instance leaves the lock file as it was.
    QCOMPARE(firstLine(path), QByteArray::number(running.processId()));

    // Killing the process keeps it from outliving the test.
    running.kill();
    running.waitForFinished();
}

void TestInstanceLock::lockOfACopyThatEndedIsTakenOver_data()
{
    QTest::addColumn<int>("ageSeconds");

    // Age 0 shows that a dead owner's lock is taken over at once, not only once it is old.
    QTest::newRow("killed a moment ago") << 0;
    QTest::newRow("killed a day ago") << 24 * 3600;
}

void TestInstanceLock::lockOfACopyThatEndedIsTakenOver()
{
    QFETCH(int, ageSeconds);

    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    QVERIFY(ended.waitForStarted());
    // The pid is read before waiting, because QProcess reports 0 for a process that has ended.
    const qint64 pid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QString path = m_folder->filePath(QStringLiteral("oven.ini.lock"));
    QVERIFY(writeLock(path, pid, "oven", ageSeconds));

    InstanceLock lock(oven());
    QCOMPARE(lock.acquire(), InstanceLock::Outcome::Held);
    // Taking over rewrites the lock with this process's pid.
    QCOMPARE(firstLine(path), QByteArray::number(QCoreApplication::applicationPid()));
}

void TestInstanceLock::otherSettingsFilesInTheFolderRunSideBySide()
{
    InstanceLock oven(SettingsLocation::beside(m_folder->path(), QStringLiteral("oven")));
    InstanceLock kiln(SettingsLocation::beside(m_folder->path(), QStringLiteral("kiln")));
    // Locks are per settings file, so oven and kiln in one folder both hold.
    QCOMPARE(oven.acquire(), InstanceLock::Outcome::Held);
    QCOMPARE(kiln.acquire(), InstanceLock::Outcome::Held);
}

void TestInstanceLock::folderThatTakesNoLockLetsTheCopyRun()
{
    // The folder "gone" does not exist, so no lock file can be made there. The outcome is
    // Unavailable, and the message names the lock path it tried.
    InstanceLock lock(SettingsLocation::beside(m_folder->filePath(QStringLiteral("gone")), QStringLiteral("oven")));
    QCOMPARE(lock.acquire(), InstanceLock::Outcome::Unavailable);
    QVERIFY2(lock.message().contains(m_folder->filePath(QStringLiteral("gone/oven.ini.lock"))), qPrintable(lock.message()));
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instance_lock.moc"
