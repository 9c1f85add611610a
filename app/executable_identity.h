#pragma once

#include <QString>

// Where the running executable lives and what it is called: the name picks the settings file and
// the caption, the directory holds the settings file and the port links.
struct ExecutableIdentity
{
    QString directory;
    QString baseName; // the file name without directory and extension

    // From the way the program was started. A copy reached through a symbolic link keeps the
    // link's own name and folder, so that a link under another name watches another instrument.
    static ExecutableIdentity current(const QString &argv0, const QString &resolvedPath);
};
