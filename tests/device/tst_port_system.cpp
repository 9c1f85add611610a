// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/port_system.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using Holder = PortSystem::LockHolder;
Q_DECLARE_METATYPE(Holder)

namespace {

// The forms lock files come in, for a pid.
QByteArray lockFileContent(const QString &form, qint64 pid, const QByteArray &program)
{
    if (form == QLatin1String("qt")) // what QLockFile writes
        return QByteArray::number(pid) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    if (form == QLatin1String("ascii")) // the UUCP form: ten characters and a line feed
        return QByteArray::number(pid).rightJustified(10) + '\n';
    if (form == QLatin1String("ascii with name and user"))
        return QByteArray::number(pid).rightJustified(10) + " minicom user\n";
    if (form == QLatin1String("binary")) { // the old UUCP form: the int as the machine keeps it
        const int value = int(pid);
        QByteArray bytes(sizeof(value), Qt::Uninitialized);
        std::memcpy(bytes.data(), &value, sizeof(value));
        return bytes;
    }
    return "not a pid\n";
}

} // namespace

class TestPortSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void lockFileIsStaleOnlyWhenItsProcessHasEnded_data();
    void lockFileIsStaleOnlyWhenItsProcessHasEnded();

private:
    QProcess m_running; // a program that holds a port for as long as the test runs
    qint64 m_ended = 0; // the pid of a program that has ended
};

void TestPortSystem::initTestCase()
{
    m_running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(m_running.waitForStarted());
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    QVERIFY(ended.waitForFinished());
    m_ended = ended.processId();
    if (m_ended <= 0) // Qt forgets the pid of a finished process
        m_ended = 0x3ffffe; // above any pid a default Linux hands out
}

void TestPortSystem::cleanupTestCase()
{
    m_running.kill();
    m_running.waitForFinished();
}

void TestPortSystem::lockFileIsStaleOnlyWhenItsProcessHasEnded_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("whose"); // "running", "ended" or "this"
    QTest::addColumn<QByteArray>("program"); // the name in a Qt lock file
    QTest::addColumn<Holder>("holder");

    const QStringList forms{"qt", "ascii", "ascii with name and user", "binary"};
    for (const QString &form : forms) {
        QTest::addRow("%s, running", qPrintable(form)) << form << "running" << QByteArray("sleep") << Holder::OtherProcess;
        QTest::addRow("%s, ended", qPrintable(form)) << form << "ended" << QByteArray("sleep") << Holder::Nobody;
        QTest::addRow("%s, this process", qPrintable(form)) << form << "this" << QByteArray() << Holder::ThisProcess;
    }
    // Its pid may have gone to another program since; a lock is still never taken from a running
    // process, since nothing tells a reused pid from a program that changed its name.
    QTest::newRow("qt, running under another name") << "qt" << "running" << QByteArray("minicom") << Holder::OtherProcess;
}

void TestPortSystem::lockFileIsStaleOnlyWhenItsProcessHasEnded()
{
    QFETCH(QString, form);
    QFETCH(QString, whose);
    QFETCH(QByteArray, program);
    QFETCH(Holder, holder);

    const qint64 pid = whose == QLatin1String("running") ? m_running.processId()
                       : whose == QLatin1String("ended") ? m_ended
                                                         : QCoreApplication::applicationPid();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile lock(folder.filePath(QStringLiteral("LCK..ttyUSB0")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    QVERIFY(lock.write(lockFileContent(form, pid, program)) > 0);
    QVERIFY(lock.flush());
    // Older than any grace for a lock being written.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    lock.close();

    QCOMPARE(PortSystem::lockFileHolder(lock.fileName()), holder);
    QVERIFY(lock.exists());
}

QTEST_GUILESS_MAIN(TestPortSystem)
#include "tst_port_system.moc"
