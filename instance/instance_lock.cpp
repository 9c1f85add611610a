// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "instance_lock.h"

#include <QDir>
#include <QFile>

#include <chrono>

InstanceLock::InstanceLock(const SettingsLocation &location)
    : m_baseName(location.baseName)
    , m_lock(QFile::decodeName(location.settingsFile() + ".lock"))
{
    // A copy runs for months. Qt would take any lock older than half a minute for stale, even
    // one whose process runs; only a process that has ended leaves a stale one here.
    m_lock.setStaleLockTime(std::chrono::milliseconds::zero());
}

InstanceLock::Outcome InstanceLock::acquire()
{
    if (m_lock.isLocked())
        return Outcome::Held;
    if (m_lock.tryLock())
        return Outcome::Held;
    switch (m_lock.error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString hostName;
        QString application;
        m_message = m_lock.getLockInfo(&pid, &hostName, &application) && pid > 0
                        ? QStringLiteral("%1 is already running (pid %2)").arg(m_baseName).arg(pid)
                        : QStringLiteral("%1 is already running").arg(m_baseName);
        return Outcome::HeldElsewhere;
    }
    case QLockFile::PermissionError:
        m_message = QStringLiteral("cannot make %1 (no right to write in the folder): a second copy of %2 "
                                   "would not be kept out")
                        .arg(QDir::toNativeSeparators(m_lock.fileName()), m_baseName);
        return Outcome::Unavailable;
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        break;
    }
    m_message = QStringLiteral("cannot make %1: a second copy of %2 would not be kept out")
                    .arg(QDir::toNativeSeparators(m_lock.fileName()), m_baseName);
    return Outcome::Unavailable;
}
