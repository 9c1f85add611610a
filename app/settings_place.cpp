// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "settings_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

const QString kApplicationFolder = QStringLiteral("instrument-monitor");

// Whether a file can be made in the folder. Windows answers the question of rights only by
// trying: Qt reads no access lists, so a folder under Program Files looks writable to it.
bool canCreateFileIn(const QString &folder)
{
    if (!QFileInfo(folder).isWritable())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

// The user's folders for settings and for data: the XDG ones (the variables where set, ~/.config
// and ~/.local/share otherwise); on Windows the roaming one for settings and the local one for
// records, which can grow large.
QString userFolder(QStandardPaths::StandardLocation location, const char *windowsVariable)
{
#ifdef Q_OS_WIN
    if (const QString folder = qEnvironmentVariable(windowsVariable); !folder.isEmpty())
        return QDir::fromNativeSeparators(folder);
#else
    Q_UNUSED(windowsVariable);
#endif
    return QStandardPaths::writableLocation(location);
}

} // namespace

SettingsPlace SettingsPlace::choose(const Facts &facts)
{
    SettingsPlace place;
    if (facts.configFile) {
        const QFileInfo file(*facts.configFile);
        QString name = file.fileName();
        if (name.endsWith(QLatin1String(".ini")))
            name.chop(4);
        place.location = SettingsLocation::beside(file.absolutePath(), name);
        place.location.fileName = QFile::encodeName(file.fileName());
        place.why = QStringLiteral("the folder of the --config file");
    } else if (facts.executableFolderWritable || facts.executableFolderHasSettings) {
        place.location = facts.executable.settingsLocation();
        place.why = QStringLiteral("beside the executable");
    } else {
        const ExecutableIdentity &executable = facts.executable;
        place.location = SettingsLocation::beside(QDir(facts.configHome).filePath(kApplicationFolder), executable.baseName);
        place.location.fileName = executable.fileName + ".ini";
        place.location.recordsFolder =
            QDir(QDir(facts.dataHome).filePath(kApplicationFolder)).filePath(executable.baseName + QLatin1String("-records"));
        place.why = QStringLiteral("the user's configuration folder, since the executable's folder cannot be written");
    }
    if (facts.recordsFolder)
        place.location.recordsFolder = QFileInfo(*facts.recordsFolder).absoluteFilePath();
    return place;
}

SettingsPlace::Facts SettingsPlace::facts(const ExecutableIdentity &executable, const std::optional<QString> &configFile,
                                          const std::optional<QString> &recordsFolder)
{
    Facts facts;
    facts.executable = executable;
    facts.configFile = configFile;
    facts.recordsFolder = recordsFolder;
    facts.executableFolderWritable = canCreateFileIn(executable.directory);
    facts.executableFolderHasSettings = QFile::exists(QFile::decodeName(executable.settingsLocation().settingsFile()));
    facts.configHome = userFolder(QStandardPaths::GenericConfigLocation, "APPDATA");
    facts.dataHome = userFolder(QStandardPaths::GenericDataLocation, "LOCALAPPDATA");
    return facts;
}
