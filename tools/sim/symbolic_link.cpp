// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "symbolic_link.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    // errno must be read straight after the failing call, before anything else can change it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// What the link at path holds, or nothing when it is not a link.
QByteArray pointsTo(const QByteArray &path)
{
    // readlink does not add a terminating zero; the returned length cuts the target. A target
    // longer than PATH_MAX comes back truncated.
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(path.constData(), target.data(), std::size_t(target.size()));
    return length < 0 ? QByteArray{} : target.left(length);
}

} // namespace

SymbolicLink::SymbolicLink(QString path)
    : m_path(std::move(path))
{
}

SymbolicLink::~SymbolicLink()
{
    remove();
}

bool SymbolicLink::pointTo(const QString &target, QString &error)
{
    const QByteArray path = QFile::encodeName(m_path);
    struct stat existing {};
    // lstat, not stat, so a link whose target is gone still counts as a link and can be
    // re-pointed. A missing path passes this check.
    if (::lstat(path.constData(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        error = QStringLiteral("%1 exists and is not a symbolic link; not replacing it").arg(m_path);
        return false;
    }

    // rename() replaces the old link atomically; the temporary name is unique to this process.
    const QByteArray temporary = path + ".instrument-sim-" + QByteArray::number(qint64(::getpid()));
    ::unlink(temporary.constData());
    // symlink does not require the target to exist.
    if (::symlink(QFile::encodeName(target).constData(), temporary.constData()) != 0) {
        error = QStringLiteral("cannot create a link beside %1: %2").arg(m_path, systemError());
        return false;
    }
    // rename replaces an existing link at the path in a single step.
    if (::rename(temporary.constData(), path.constData()) != 0) {
        error = QStringLiteral("cannot create the link %1: %2").arg(m_path, systemError());
        ::unlink(temporary.constData());
        return false;
    }
    // The target is recorded only once the link really points there.
    m_target = target;
    return true;
}

void SymbolicLink::remove()
{
    // With no recorded target there is nothing to remove, so a second remove and the destructor
    // after a remove do nothing.
    if (m_target.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(m_path);
    // The path is unlinked only if it still holds the target this object set.
    if (pointsTo(path) == QFile::encodeName(m_target))
        ::unlink(path.constData());
    m_target.clear();
}
