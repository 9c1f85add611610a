// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QList>
#include <QString>

#include <functional>

// The few file operations the settings need, on paths as the file system spells them: bytes on
// Unix, where a name need not be valid UTF-8 (an executable called "m\xf6nitor" keeps its settings
// in "m\xf6nitor.ini", which Qt's file classes cannot name), UTF-8 elsewhere. The one place that
// knows how each system does them.
namespace FileStore {

// A path for messages: what cannot be decoded shows as a replacement character.
QString shown(const QByteArray &path);

struct Contents
{
    QByteArray bytes;
    bool missing = false;  // nothing at the path
    bool tooLarge = false; // more than the most that was asked for
    QString error;        // why the file could not be read; empty when it was
    QFileDevice::Permissions permissions; // of the file read
};

// Whether a symbolic link at the path is read through. A file holding a secret is read only where
// it is, so that nobody who can make a link in its folder chooses what is read instead.
enum class Links { Follow, Refuse };

// Reads a regular file of at most `maxSize` bytes: never more than `maxSize` + 1 are read, however
// large the file is or grows. Anything else at the path (a folder, a device, a pipe) is refused
// without being opened, and the file is opened without blocking and checked again once open, so
// that reading never blocks, touches a device, or reads what was swapped in meanwhile.
Contents readSmallFile(const QByteArray &path, qint64 maxSize, Links links = Links::Follow);

// Replaces the file at `path` with `contents` so that a crash, a kill or a full disk leaves the old
// file or the new one, never a part: the new bytes go to a temporary file beside it, reach the
// disk, and take its place in one step. A link at `path` is followed. The file keeps its access
// rights. Empty on success, else the system's reason.
QString replaceAtomically(const QByteArray &path, QByteArrayView contents);

struct Replacement
{
    QByteArray path;
    QByteArray contents;
};

// Replaces several files together, each as replaceAtomically does: every new file is written and
// on the disk before the first one takes its file's place, and when a later one cannot take its
// place, those before it are put back as they were. Empty on success; else the system's reason,
// and the index of the file it concerns in `failedIndex`.
QString replaceTogether(const QList<Replacement> &replacements, qsizetype *failedIndex = nullptr);

// Keeps the file at `path` as it is under the first free name of "<path>.bad", "<path>.bad.2",
// "<path>.bad.3", ...; never replaces an existing file. The name used; empty when there is no file
// at `path`, or with the reason in `error` when it cannot be kept.
QByteArray keepAside(const QByteArray &path, QString *error);

// Removes what earlier saves of the file at `path` left behind when they were killed: the
// temporary files of replaceAtomically, and those of earlier versions ("<name>.XXXXXX") that
// `isLeftover` recognises by their contents.
void removeLeftoverSaves(const QByteArray &path, const std::function<bool(const QByteArray &contents)> &isLeftover);

} // namespace FileStore
