// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "companion_file.h"

namespace CompanionFile {

Reading read(const QByteArray &path)
{
    Reading reading;
    // The limit is kMaxSize, and a larger file comes back with an error. That is why it ends up as
    // unreadable below, not as missing.
    const FileStore::Contents contents = FileStore::readSmallFile(path, kMaxSize);
    const QString named = QStringLiteral("Companion file %1").arg(FileStore::shown(path));
    // Missing is tested before the error: readSmallFile also fills in an error ("no such file")
    // for a missing file. Checked the other way round, an absent file would turn into a problem to
    // report.
    if (contents.missing) {
        reading.missing = true;
        return reading;
    }
    // Here the document stays empty, and `unreadable` is what makes readForChange refuse to
    // replace the file.
    if (!contents.error.isEmpty()) {
        reading.unreadable = contents.error;
        reading.problems << QStringLiteral("%1 not read, defaults apply: %2").arg(named, contents.error);
        return reading;
    }
    QStringList lines;
    // The parse still yields a document when some lines are bad. Each complaint about a line is
    // turned into a problem that names the file.
    reading.document = IniDocument::parse(contents.bytes, &lines);
    for (const QString &line : std::as_const(lines))
        reading.problems << QStringLiteral("%1: %2").arg(named, line);
    return reading;
}

QString readForChange(const QByteArray &path, IniDocument *document)
{
    Reading reading = read(path);
    // A missing file is not refused here. Its empty document is handed over, so a change creates
    // the file.
    if (!reading.unreadable.isEmpty())
        return QStringLiteral("cannot save %1: it cannot be read (%2), and replacing it would lose what it holds")
            .arg(FileStore::shown(path), reading.unreadable);
    *document = std::move(reading.document);
    return {};
}

QString withGroups(const QByteArray &path, const QMap<QString, QMap<QString, QString>> &groups, QByteArray *bytes)
{
    IniDocument document;
    if (QString why = readForChange(path, &document); !why.isEmpty())
        return why;
    // Only the groups named in `groups` are replaced. Every other group, and anything else in the
    // document, is written back as it was read.
    for (auto group = groups.cbegin(); group != groups.cend(); ++group)
        document.replaceGroup(group.key(), group.value());
    *bytes = document.bytes();
    return {};
}

QString writeGroups(const QByteArray &path, const QMap<QString, QMap<QString, QString>> &groups)
{
    QByteArray bytes;
    if (QString why = withGroups(path, groups, &bytes); !why.isEmpty())
        return why;
    // The file is only replaced after withGroups has succeeded, so a file that cannot be read is
    // never overwritten.
    if (const QString why = FileStore::replaceAtomically(path, bytes); !why.isEmpty())
        return QStringLiteral("cannot save %1: %2").arg(FileStore::shown(path), why);
    return {};
}

} // namespace CompanionFile
