// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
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
};

// Reads a regular file of at most `maxSize` bytes. Anything else at the path (a folder, a device, a
// pipe) is refused without being opened, so that reading never blocks or touches a device.
Contents readSmallFile(const QByteArray &path, qint64 maxSize);

// Replaces the file at `path` with `contents` so that a crash, a kill or a full disk leaves the old
// file or the new one, never a part: the new bytes go to a temporary file beside it, reach the
// disk, and take its place in one step. A link at `path` is followed. The file keeps its access
// rights. Empty on success, else the system's reason.
QString replaceAtomically(const QByteArray &path, QByteArrayView contents);

// Keeps the file at `path` as it is under the first free name of "<path>.bad", "<path>.bad.2",
// "<path>.bad.3", ...; never replaces an existing file. The name used; empty when there is no file
// at `path`, or with the reason in `error` when it cannot be kept.
QByteArray keepAside(const QByteArray &path, QString *error);

// Removes what earlier saves of the file at `path` left behind when they were killed: the
// temporary files of replaceAtomically, and those of earlier versions ("<name>.XXXXXX") that
// `isLeftover` recognises by their contents.
void removeLeftoverSaves(const QByteArray &path, const std::function<bool(const QByteArray &contents)> &isLeftover);

} // namespace FileStore
