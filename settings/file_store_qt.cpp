// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// The file store where paths are text (Windows): Qt's own file classes reach every name.
#include "file_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

QString pathOf(const QByteArray &path)
{
    return QFile::decodeName(path);
}

} // namespace

namespace FileStore {

QString shown(const QByteArray &path)
{
    return QDir::toNativeSeparators(pathOf(path));
}

Contents readSmallFile(const QByteArray &path, qint64 maxSize, Links links)
{
    Contents result;
    const QFileInfo info(pathOf(path));
    if (!info.exists() && !info.isSymLink()) {
        result.missing = true;
        result.error = QStringLiteral("no such file");
        return result;
    }
    if (links == Links::Refuse && info.isSymLink()) {
        result.error = QStringLiteral("it is a symbolic link, which is not followed here; name the file itself");
        return result;
    }
    if (!info.isFile()) {
        result.error = QStringLiteral("it is not a regular file");
        return result;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    result.permissions = file.permissions();
    result.bytes = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
    } else if (result.bytes.size() > maxSize) {
        result.tooLarge = true;
        result.error = QStringLiteral("it is larger than %1 bytes").arg(maxSize);
    }
    if (!result.error.isEmpty())
        result.bytes.clear();
    return result;
}

QString replaceAtomically(const QByteArray &path, QByteArrayView contents)
{
    QSaveFile file(pathOf(path));
    // Writing in place when no file can be made beside the target (a read-only folder) would
    // truncate the old file first; better to fail and keep it whole.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that every failed write shows here: a buffered QSaveFile flushes inside
    // commit() and may put the file in place even when that flush failed half way.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    for (qsizetype written = 0; written < contents.size();) {
        const qint64 count = file.write(contents.data() + written, contents.size() - written);
        if (count <= 0) {
            const QString why = file.error() == QFileDevice::NoError ? QStringLiteral("the disk takes no more bytes")
                                                                     : file.errorString();
            file.cancelWriting();
            return why;
        }
        written += qsizetype(count);
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

QString replaceTogether(const QList<Replacement> &replacements, qsizetype *failedIndex)
{
    // Each file goes in place on its own here; what a later one's failure undoes is put back
    // from the bytes read before.
    struct Previous
    {
        bool existed = false;
        QByteArray bytes;
    };
    QList<Previous> previous;
    for (qsizetype i = 0; i < replacements.size(); ++i) {
        const QByteArray &path = replacements[i].path;
        Previous before;
        before.existed = QFileInfo::exists(pathOf(path));
        if (before.existed) {
            QFile file(pathOf(path));
            if (!file.open(QIODevice::ReadOnly)) {
                if (failedIndex)
                    *failedIndex = i;
                return file.errorString();
            }
            before.bytes = file.readAll();
        }
        previous.append(std::move(before));
    }
    for (qsizetype i = 0; i < replacements.size(); ++i) {
        QString why = replaceAtomically(replacements[i].path, replacements[i].contents);
        if (why.isEmpty())
            continue;
        for (qsizetype j = i - 1; j >= 0; --j) {
            const QByteArray &path = replacements[j].path;
            const QString undone = previous[j].existed ? replaceAtomically(path, previous[j].bytes)
                                                       : (QFile::remove(pathOf(path)) ? QString()
                                                                                      : QStringLiteral("cannot remove it"));
            if (!undone.isEmpty())
                why += QStringLiteral("; %1 could not be put back: %2").arg(shown(path), undone);
        }
        if (failedIndex)
            *failedIndex = i;
        return why;
    }
    return {};
}

QByteArray keepAside(const QByteArray &path, QString *error)
{
    if (!QFileInfo::exists(pathOf(path)))
        return {}; // nothing to keep
    for (int number = 1; number < 1000; ++number) {
        const QByteArray aside = path + ".bad" + (number == 1 ? QByteArray() : '.' + QByteArray::number(number));
        if (QFileInfo::exists(pathOf(aside)))
            continue;
        QFile file(pathOf(path));
        if (file.copy(pathOf(aside)))
            return aside;
        if (error)
            *error = file.errorString();
        return {};
    }
    if (error)
        *error = QStringLiteral("too many files kept aside already");
    return {};
}

void removeLeftoverSaves(const QByteArray &path, const std::function<bool(const QByteArray &contents)> &isLeftover)
{
    const QFileInfo target(pathOf(path));
    QDir folder = target.dir();
    // QSaveFile's temporary files: "<name>." and six letters or digits.
    const QRegularExpression temporary(QLatin1Char('^') + QRegularExpression::escape(target.fileName())
                                       + QLatin1String("\\.[A-Za-z0-9]{6}$"));
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!temporary.match(name).hasMatch())
            continue;
        const Contents contents = readSmallFile(QFile::encodeName(folder.filePath(name)), 1024 * 1024);
        // Another file may carry such a name by chance: only one that holds nothing, or exactly
        // what a save writes, is taken for a leftover.
        if (contents.error.isEmpty() && (contents.bytes.isEmpty() || isLeftover(contents.bytes)))
            folder.remove(name);
    }
}

} // namespace FileStore
