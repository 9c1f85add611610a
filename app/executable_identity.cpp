// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "executable_identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
bool isExecutableFile(const QByteArray &path)
{
    struct stat status{};
    return ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.constData(), X_OK) == 0;
}

QByteArray absolute(const QByteArray &path, const QByteArray &workingDirectory)
{
    return path.startsWith('/') ? path : workingDirectory + '/' + path;
}

// The first folder of the PATH that holds an executable file of that name, as a shell finds it;
// an empty entry stands for the working directory.
QByteArray lookUpOnPath(const QByteArray &name, const QByteArray &searchPath, const QByteArray &workingDirectory)
{
    for (const QByteArray &folder : searchPath.split(':')) {
        const QByteArray candidate = absolute((folder.isEmpty() ? QByteArray(".") : folder) + '/' + name, workingDirectory);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}
#endif

} // namespace

SettingsLocation ExecutableIdentity::settingsLocation() const
{
    SettingsLocation location = SettingsLocation::beside(directory, baseName);
    location.fileName = fileName + ".ini"; // the executable's own bytes, whatever their encoding
    return location;
}

ExecutableIdentity ExecutableIdentity::fromStart(const QByteArray &argv0, const QByteArray &searchPath,
                                                 const QByteArray &workingDirectory, const QString &resolvedPath)
{
#ifdef Q_OS_UNIX
    QByteArray path;
    if (argv0.contains('/'))
        path = absolute(argv0, workingDirectory);
    else if (!argv0.isEmpty())
        path = lookUpOnPath(argv0, searchPath, workingDirectory);
    if (path.isEmpty() || !isExecutableFile(path))
        path = absolute(QFile::encodeName(resolvedPath), workingDirectory);

    const qsizetype slash = path.lastIndexOf('/');
    ExecutableIdentity identity;
    identity.directory = QDir::cleanPath(QFile::decodeName(slash == 0 ? QByteArray("/") : path.left(slash)));
    // The folder is taken as Qt reads it; only the name's own bytes are kept as they are.
    identity.fileName = path.sliced(slash + 1); // no extensions on executables here: a dot is part of the name
    // A name that is no UTF-8 is most likely in an older 8-bit set; read that way it stays legible
    // in the caption, and the files named after it have a name Qt can spell.
    identity.baseName = QByteArrayView(identity.fileName).isValidUtf8() ? QString::fromUtf8(identity.fileName)
                                                                        : QString::fromLatin1(identity.fileName);
    return identity;
#else
    Q_UNUSED(searchPath);
    Q_UNUSED(workingDirectory);
    const QString started = QString::fromLocal8Bit(argv0);
    const bool startedByPath = started.contains(QLatin1Char('/')) || started.contains(QLatin1Char('\\'));
    const QFileInfo file(startedByPath && QFileInfo::exists(started) ? started : resolvedPath);
    ExecutableIdentity identity;
    identity.directory = file.absolutePath();
    identity.baseName = file.completeBaseName();
    identity.fileName = QFile::encodeName(identity.baseName);
    return identity;
#endif
}

ExecutableIdentity ExecutableIdentity::current(const char *argv0)
{
    return fromStart(QByteArray(argv0 ? argv0 : ""), qgetenv("PATH"), QFile::encodeName(QDir::currentPath()),
                     QCoreApplication::applicationFilePath());
}
