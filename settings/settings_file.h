// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "file_store.h"
#include "settings_record.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

// The settings file: the executable's base name and ".ini" in the executable's directory, three
// lines ended by CR LF in an 8-bit character set:
//   port number,"baud rate","device password",sample time,"application name"
//   "label 1","label 2","label 3","label 4"
//   "label 5","label 6","label 7","label 8"
// Texts stand between double quotes without any escaping, so a text can hold neither a double
// quote nor a line end. Its bytes survive a load and a save unchanged.

// "<baseName>.ini" in `folder`.
QString settingsFilePath(const QString &folder, const QString &baseName);

struct SettingsLoad
{
    // The record read, or on failure the default record with the application name as it stood when the failure
    // came: the caller's current value, or the one read from line 1 when the failure came later.
    SettingsRecord record;
    bool ok = false;
    bool fileMissing = false; // there was no file at all, the normal first start
    QString failure; // why the file was not taken, in words for a tooltip; empty when ok
    // What a file that was taken held beyond what the record keeps (extra fields, texts longer
    // than the settings panel edits), in words for a tooltip: a save will not write it back.
    QStringList notes;
};

// The longest text the settings panel edits; a longer one read from the file is kept as it is
// until the user saves.
inline constexpr qsizetype kLongestEditableText = 32767;

// Reads the three lines (CR LF, CR or LF end a line; blank lines and a leading UTF-8 byte-order mark
// are skipped) and their fields in order, 5, 4 and 4. Commas separate fields; blanks and tabs
// before a field are skipped; a field that begins with a double quote runs to the next double
// quote and whatever follows it up to the next comma is skipped; an unquoted field runs to the next
// comma, without the blanks and tabs that end it. A number field is read as sign, digits and
// fraction with "." as the decimal point, whatever follows ignored, rounded half to even; one that
// is not a number reads as 0; one beyond 16 bits is a failure, and so is a line with fewer fields
// than it holds. Fields beyond those of a line, and lines after the third, are ignored and noted.
SettingsLoad parseSettings(QByteArrayView contents, const QByteArray &currentApplicationName);

// Reads the file at `path` (as the file system spells it) with parseSettings; a missing or
// unreadable file is a failure, and so is one larger than 1 MiB, which is not read at all.
SettingsLoad readSettingsFile(const QByteArray &path, const QByteArray &currentApplicationName);
inline SettingsLoad readSettingsFile(const QString &path, const QByteArray &currentApplicationName)
{
    return readSettingsFile(QFile::encodeName(path), currentApplicationName);
}

// The file's exact bytes for a record.
QByteArray formatSettings(const SettingsRecord &record);

// Why a text cannot be stored in the file (a double quote or a line end would end the field
// early and shift every later one); empty when it can.
QString unstorableTextReason(QByteArrayView text);

// Replaces the file at `path` atomically: a crash, a kill or a full disk during the save leaves
// the old file or the new one, never a part. A record holding a text the file cannot store is
// refused and the file left as it was. The files in `alongside` (the companion file) are replaced
// with it, all or none. Returns an empty string on success, else the reason.
QString writeSettingsFile(const QByteArray &path, const SettingsRecord &record,
                          const QList<FileStore::Replacement> &alongside = {});
inline QString writeSettingsFile(const QString &path, const SettingsRecord &record)
{
    return writeSettingsFile(QFile::encodeName(path), record);
}

// Keeps the file at `path` as it is under "<path>.bad" (or "<path>.bad.2", ...; an earlier one is
// never replaced), before a save replaces a file the last load could not take whole. Empty on
// success or when there is no file, else the reason; `keptAs` names the copy.
QString keepSettingsFileAside(const QByteArray &path, QString *keptAs);

// Removes the temporary files that saves of the file at `path` left behind when they were killed.
void removeLeftoverSaves(const QByteArray &path);
