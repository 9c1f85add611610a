// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "app/executable_identity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// Which name and folder a started copy of the monitor takes for itself.
class TestExecutableIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void nameAndFolderOfTheStart_data();
    void nameAndFolderOfTheStart();
    void nameThatIsNoUtf8KeepsItsBytes();

private:
    bool makeExecutable(const QString &path);

    QTemporaryDir m_root;
};

// Returns false as soon as opening, writing or adding the owner's execute bits fails; the
// short-circuit means permissions are only changed on a file that was opened and given content.
bool TestExecutableIdentity::makeExecutable(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n") > 0
           && file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Builds the tree once for every row: rows may name bin, links or a folder that does not exist
// ("nowhere"), and each resolves under m_root.
void TestExecutableIdentity::initTestCase()
{
    // bin/instrument-monitor is the real executable; links/oven-monitor links to it.
    QVERIFY(m_root.isValid());
    QDir root(m_root.path());
    QVERIFY(root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("links")));
    QVERIFY(makeExecutable(root.filePath(QStringLiteral("bin/instrument-monitor"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("bin/instrument-monitor")),
                        root.filePath(QStringLiteral("links/oven-monitor"))));
}

// A "@" at the start of argv0 stands for the test's root, and a working directory of "/" is the
// root itself; folder and name are what fromStart must report.
void TestExecutableIdentity::nameAndFolderOfTheStart_data()
{
    QTest::addColumn<QString>("argv0");
    QTest::addColumn<QString>("searchPath"); // folders relative to the test's root, or "-" for none
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");

    QTest::newRow("started by its path") << "@/bin/instrument-monitor" << "-" << "/" << "bin" << "instrument-monitor";
    QTest::newRow("started through a link by its path")
        << "@/links/oven-monitor" << "-" << "/" << "links" << "oven-monitor";
    // "./oven-monitor" is resolved against the working directory, here <root>/links, so the link
    // keeps its own name.
    QTest::newRow("relative path") << "./oven-monitor" << "-" << "links" << "links" << "oven-monitor";
    // A shell finds a bare name on the PATH and runs the link found there under its own name.
    QTest::newRow("bare link name on the PATH")
        << "oven-monitor" << "nowhere:links:bin" << "/" << "links" << "oven-monitor";
    // In "nowhere::bin" the empty middle entry means the working directory, <root>/links, which is
    // searched before bin and so wins.
    QTest::newRow("empty PATH entry is the working directory")
        << "oven-monitor" << "nowhere::bin" << "links" << "links" << "oven-monitor";
    // A name found on no PATH entry falls back to the last argument of fromStart, the path the
    // system reports for the executable.
    QTest::newRow("bare name found nowhere: the system's own path")
        << "vanished-monitor" << "nowhere" << "/" << "bin" << "instrument-monitor";
}

void TestExecutableIdentity::nameAndFolderOfTheStart()
{
    QFETCH(QString, argv0);
    QFETCH(QString, searchPath);
    QFETCH(QString, workingDirectory);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    const QDir root(m_root.path());
    // Maps "/" to the root and any other path under it, e.g. "links" becomes <root>/links.
    auto absolute = [&](const QString &path) { return path == QLatin1String("/") ? root.path() : root.filePath(path); };

    QStringList folders;
    if (searchPath != QLatin1String("-")) {
        // Empty entries stay empty strings, so the join below gives "::" back where the row had
        // it.
        for (const QString &entry : searchPath.split(QLatin1Char(':')))
            folders << (entry.isEmpty() ? QString() : absolute(entry));
    }
    // "@/bin/instrument-monitor" becomes <root>/bin/instrument-monitor; other values pass as
    // written.
    const QByteArray started = argv0.startsWith(QLatin1Char('@')) ? QFile::encodeName(root.path() + argv0.mid(1))
                                                                  : QFile::encodeName(argv0);
    const ExecutableIdentity identity = ExecutableIdentity::fromStart(
        started, QFile::encodeName(folders.join(QLatin1Char(':'))), QFile::encodeName(absolute(workingDirectory)),
        root.filePath(QStringLiteral("bin/instrument-monitor")));

    QCOMPARE(identity.directory, QDir::cleanPath(absolute(folder)));
    QCOMPARE(identity.baseName, name);
    // The settings file takes the started name, so each link gets its own .ini beside it.
    QCOMPARE(identity.settingsLocation().settingsFileShown(), QDir::cleanPath(absolute(folder)) + QLatin1Char('/')
                                                                 + name + QLatin1String(".ini"));
}

void TestExecutableIdentity::nameThatIsNoUtf8KeepsItsBytes()
{
    const QByteArray folder = QFile::encodeName(m_root.path());
    // Qt's file classes cannot name such a file; the system can.
    const int descriptor = ::open(folder + "/m\xf6nitor", O_WRONLY | O_CREAT | O_EXCL, 0755);
    QVERIFY(descriptor >= 0);
    ::close(descriptor);
    // The fallback path lies elsewhere, so these checks pass only if the started path itself is
    // used.
    const ExecutableIdentity identity =
        ExecutableIdentity::fromStart(folder + "/m\xf6nitor", {}, "/", QStringLiteral("/usr/bin/elsewhere"));

    QCOMPARE(identity.directory, m_root.path());
    QCOMPARE(identity.baseName, QStringLiteral("m\u00F6nitor")); // legible in the caption
    // settingsFile() keeps the raw bytes, so the .ini lands beside the real file even though the
    // shown name differs.
    QCOMPARE(identity.settingsLocation().settingsFile(), folder + "/m\xf6nitor.ini");
}

QTEST_GUILESS_MAIN(TestExecutableIdentity)
#include "tst_executable_identity.moc"
