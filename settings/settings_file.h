#pragma once

#include "settings_record.h"

#include <QByteArrayView>
#include <QString>

// The settings file: the executable's base name and ".ini" in the executable's directory, three
// lines ended by CR LF in an 8-bit character set:
//   port number,"baud rate","device password",sample time,"application name"
//   "label 1","label 2","label 3","label 4"
//   "label 5","label 6","label 7","label 8"
// Texts stand between double quotes without any escaping, so a text can hold neither a double
// quote nor a line end. Its bytes survive a load and a save unchanged.

QString settingsFilePath(const QString &executableDir, const QString &baseName);

struct SettingsLoad
{
    // The record read, or on failure the default record with the application name as it stood when the failure
    // came: the caller's current value, or the one read from line 1 when the failure came later.
    SettingsRecord record;
    bool ok = false;
    QString failure; // why the file was not taken, in words for a tooltip; empty when ok
};

// Reads the 13 fields in order (5, 4, 4). Commas and line ends (CR LF, CR or LF) separate fields;
// blanks and tabs before a field are skipped; a field that begins with a double quote runs to the
// next double quote and whatever follows it up to the next separator is skipped; an unquoted field
// runs to the next separator, without the blanks and tabs that end it. A number field is read as
// sign, digits and fraction with "." as the decimal point, whatever follows ignored, rounded half
// to even; one that is not a number reads as 0; one beyond 16 bits is a failure, and so is the end
// of the text before all 13 fields are read. Whatever follows the 13th field is ignored.
SettingsLoad parseSettings(QByteArrayView contents, const QByteArray &currentApplicationName);

// Reads the file at `path` with parseSettings; a missing or unreadable file is a failure, and so
// is one larger than 1 MiB, which is not read at all.
SettingsLoad readSettingsFile(const QString &path, const QByteArray &currentApplicationName);

// The file's exact bytes for a record.
QByteArray formatSettings(const SettingsRecord &record);

// Why a text cannot be stored in the file (a double quote or a line end would end the field
// early and shift every later one); empty when it can.
QString unstorableTextReason(QByteArrayView text);

// Replaces the file at `path` atomically: a crash, a kill or a full disk during the save leaves
// the old file or the new one, never a part. A record holding a text the file cannot store is
// refused and the file left as it was. Returns an empty string on success, else the reason.
QString writeSettingsFile(const QString &path, const SettingsRecord &record);
