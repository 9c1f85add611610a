// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "settings/file_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Files replaced together: all of them, or none.
class TestFileStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function, giving every one of them an empty folder of its own.
    void init();
    void everyFileIsReplaced();
    void aRefusedSecondReplacementPutsTheFirstBack_data();
    void aRefusedSecondReplacementPutsTheFirstBack();

private:
    // FileStore takes paths as bytes, encoded the way QFile encodes file names.
    QByteArray path(const char *name) const { return QFile::encodeName(m_dir->filePath(QLatin1String(name))); }
    QByteArray contents(const char *name) const;
    // Lists hidden entries and folders too, so any temporary file left beside the targets shows up
    // in a comparison.
    QStringList folder() const { return QDir(m_dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

QByteArray TestFileStore::contents(const char *name) const
{
    QFile file(m_dir->filePath(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void TestFileStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestFileStore::everyFileIsReplaced()
{
    // An empty result means the file was written; a failure comes back as its reason.
    QVERIFY(FileStore::replaceAtomically(path("a.ini"), "old a").isEmpty());
    qsizetype failed = -1;
    // An empty reason means every file was replaced; failed is set only when one is refused.
    QCOMPARE(FileStore::replaceTogether({{path("a.ini"), "new a"}, {path("a.conf"), "new conf"}}, &failed), QString());
    QCOMPARE(contents("a.ini"), QByteArray("new a"));
    QCOMPARE(contents("a.conf"), QByteArray("new conf"));
    QCOMPARE(folder(), (QStringList{"a.conf", "a.ini"})); // nothing left beside them
}

void TestFileStore::aRefusedSecondReplacementPutsTheFirstBack_data()
{
    QTest::addColumn<bool>("firstExisted");
    // Both cases matter: a first file that existed must get its old bytes back, a new one must
    // vanish.
    QTest::newRow("the first file was there") << true;
    QTest::newRow("the first file is new") << false;
}

void TestFileStore::aRefusedSecondReplacementPutsTheFirstBack()
{
    QFETCH(bool, firstExisted);
    if (firstExisted)
        QVERIFY(FileStore::replaceAtomically(path("a.ini"), "old a").isEmpty());
    // A folder where the second file should go: its new version is written beside it, but cannot
    // take its place.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("a.conf/inside")));

    qsizetype failed = -1;
    const QString why = FileStore::replaceTogether({{path("a.ini"), "new a"}, {path("a.conf"), "new conf"}}, &failed);
    QVERIFY(!why.isEmpty());
    // The index counts from zero, so 1 is the pair for a.conf.
    QCOMPARE(failed, 1);
    QCOMPARE(contents("a.ini"), firstExisted ? QByteArray("old a") : QByteArray("<none>"));
    // Neither the first file's new version nor the second's is left behind, and the folder stands
    // as it was.
    QCOMPARE(folder(), (firstExisted ? QStringList{"a.conf", "a.ini"} : QStringList{"a.conf"}));
}

QTEST_GUILESS_MAIN(TestFileStore)
#include "tst_file_store.moc"
