// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "file_store.h"
#include "ini_document.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The companion file "<name>.conf" beside the settings file: what the three lines of the settings
// file cannot hold, each feature in a group of its own ("record", "publish", "alarms"), in the
// INI form QSettings writes. Read and replaced through FileStore, on the path as the file system
// spells it, like the settings file; what a feature does not know is kept as it stands.
//
//   const CompanionFile::Reading file = CompanionFile::read(location.companionFile());
//   for (const QString &key : file.document.childKeys(u"alarms"))  // "1/high", "1/deadband"
//       use(key, *file.document.value(u"alarms/" + key));
//   CompanionFile::writeGroups(location.companionFile(), {{"alarms", {{"1/high", "40"}}}});
namespace CompanionFile {

// A companion file larger than this is not read: it cannot be one.
inline constexpr qint64 kMaxSize = 1024 * 1024;

struct Reading
{
    IniDocument document; // empty when there is no file, or none that could be read
    bool missing = false; // no file: every feature has its defaults, which is nothing to mention
    QString unreadable;   // why a file that is there could not be read; empty when it was read
    // What could not be taken, each in words for a tooltip or a log, naming the file: the file
    // itself, or lines of it.
    QStringList problems;
};

Reading read(const QByteArray &path);

// The file as it stands now, for a change to be written back: its contents in `document`, or the
// reason it cannot be replaced, leaving `document` alone: a file that is there but cannot be read
// is never replaced, since what it holds would be lost.
QString readForChange(const QByteArray &path, IniDocument *document);

// The file's bytes with each group in `groups` holding exactly the keys given there (named from
// the group), and everything else as the file at `path` holds it now; or, as readForChange(), the
// reason it cannot be made.
QString withGroups(const QByteArray &path, const QMap<QString, QMap<QString, QString>> &groups, QByteArray *bytes);

// withGroups(), then the file replaced atomically. Empty on success, else the reason.
QString writeGroups(const QByteArray &path, const QMap<QString, QMap<QString, QString>> &groups);

} // namespace CompanionFile
