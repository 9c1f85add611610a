#include "settings_file.h"

#include <QDir>

QString SettingsPath(const QString &executableDir, const QString &baseName)
{
    return QDir(executableDir).filePath(baseName + QLatin1String(".ini"));
}
