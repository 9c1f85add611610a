// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/port_system.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using Holder = PortSystem::LockHolder;
Q_DECLARE_METATYPE(Holder)

namespace {

// The forms lock files come in, for a pid.
QByteArray lockFileContent(const QString &form, qint64 pid)
{
    if (form == QLatin1String("binary")) { // the old UUCP form: the int as the machine keeps it
        const int value = int(pid);
        QByteArray bytes(sizeof(value), Qt::Uninitialized);
        std::memcpy(bytes.data(), &value, sizeof(value));
        return bytes;
    }
    // The UUCP text form as terminal programs write it: printf '%10d name user\n'.
    return QByteArray::number(pid).rightJustified(10) + " minicom user\n";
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
    // Qt's form and the plain UUCP one: tst_port_catalog.
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("whose"); // "running", "ended" or "this"
    QTest::addColumn<Holder>("holder");

    for (const char *form : {"ascii with name and user", "binary"}) {
        QTest::addRow("%s, running", form) << form << "running" << Holder::OtherProcess;
        QTest::addRow("%s, ended", form) << form << "ended" << Holder::Nobody;
        QTest::addRow("%s, this process", form) << form << "this" << Holder::ThisProcess;
    }
}

void TestPortSystem::lockFileIsStaleOnlyWhenItsProcessHasEnded()
{
    QFETCH(QString, form);
    QFETCH(QString, whose);
    QFETCH(Holder, holder);

    const qint64 pid = whose == QLatin1String("running") ? m_running.processId()
                       : whose == QLatin1String("ended") ? m_ended
                                                         : QCoreApplication::applicationPid();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile lock(folder.filePath(QStringLiteral("LCK..ttyUSB0")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    QVERIFY(lock.write(lockFileContent(form, pid)) > 0);
    QVERIFY(lock.flush());
    // Older than any grace for a lock being written.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    lock.close();

    QCOMPARE(PortSystem::lockFileHolder(lock.fileName()), holder);
    QVERIFY(lock.exists());
}

QTEST_GUILESS_MAIN(TestPortSystem)
#include "tst_port_system.moc"
