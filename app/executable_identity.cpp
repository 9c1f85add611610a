#include "executable_identity.h"

#include <QDir>
#include <QFileInfo>

ExecutableIdentity ExecutableIdentity::current(const QString &argv0, const QString &resolvedPath)
{
    // A bare name was found on the PATH; only the resolved path says where it lives.
    const bool startedByPath = argv0.contains(QLatin1Char('/')) || argv0.contains(QDir::separator());
    const QFileInfo file(startedByPath && QFileInfo::exists(argv0) ? argv0 : resolvedPath);
#ifdef Q_OS_WIN
    const QString baseName = file.completeBaseName();
#else
    const QString baseName = file.fileName(); // no extensions on executables here; a dot is part of the name
#endif
    return {file.absolutePath(), baseName};
}
