#include "settings_location.h"

#include "file_store.h"

#include <QDir>
#include <QFile>

SettingsLocation SettingsLocation::beside(const QString &folder, const QString &baseName)
{
    return {folder, baseName, QFile::encodeName(baseName + QLatin1String(".ini"))};
}

QByteArray SettingsLocation::settingsFile() const
{
    QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    if (!path.endsWith('/'))
        path += '/';
    return path + fileName;
}

QString SettingsLocation::settingsFileShown() const
{
    return FileStore::shown(settingsFile());
}
