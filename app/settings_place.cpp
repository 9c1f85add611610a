// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "settings_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kApplicationFolder = QStringLiteral("instrument-monitor");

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
    facts.executableFolderWritable = QFileInfo(executable.directory).isWritable();
    facts.executableFolderHasSettings = QFile::exists(QFile::decodeName(executable.settingsLocation().settingsFile()));
    // XDG_CONFIG_HOME and XDG_DATA_HOME where set, ~/.config and ~/.local/share otherwise.
    facts.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    facts.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return facts;
}
