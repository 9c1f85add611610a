// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_process.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

MonitorProcess::MonitorProcess(const QString &executable, const QString &device)
    : m_executable(QFileInfo(executable).absoluteFilePath()) // the link lives in another folder
    , m_device(device)
{
}

MonitorProcess::~MonitorProcess()
{
    // A pid of 0 or below would make kill() signal a whole process group, so only a started child
    // is signalled. isRunning() reaps a child that has already ended, and waitpid() after SIGKILL
    // reaps the rest so no zombie is left.
    if (m_pid > 0 && isRunning()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool MonitorProcess::start(QString &error)
{
    const QString program = m_folder.filePath(QStringLiteral("soakmon"));
    // QFile::link() does not replace an existing entry, so a second start() on the same object
    // fails here.
    if (!m_folder.isValid() || !QFile::link(m_executable, program)
        || !QFile::link(m_device, m_folder.filePath(QStringLiteral("com1")))) {
        error = QStringLiteral("cannot prepare the monitor's folder %1").arg(m_folder.path());
        return false;
    }
    // Both names are encoded before fork() so the child only has to call setenv(), execl() and
    // _exit().
    const QByteArray path = QFile::encodeName(program);
    const QByteArray folder = QFile::encodeName(m_folder.path());
    m_pid = ::fork();
    if (m_pid < 0) {
        error = QStringLiteral("cannot start %1").arg(program);
        return false;
    }
    // argv[0] is the link, so the monitor sees itself as "soakmon" in the fresh folder. If execl()
    // fails, the child's status 127 shows up through isRunning() as "exited with status 127".
    if (m_pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_RUNTIME_DIR", folder.constData(), 1);
        ::execl(path.constData(), path.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return true;
}

bool MonitorProcess::isRunning()
{
    if (m_pid <= 0 || !m_exit.isEmpty())
        return false;
    int status = 0;
    // With WNOHANG, 0 means the child still runs. Otherwise its status is written once into
    // m_exit, and later calls return false without waiting again.
    if (::waitpid(m_pid, &status, WNOHANG) == 0)
        return true;
    m_exit = WIFSIGNALED(status) ? QStringLiteral("killed by signal %1").arg(WTERMSIG(status))
                                 : QStringLiteral("exited with status %1").arg(WEXITSTATUS(status));
    return false;
}

qint64 MonitorProcess::residentKiB() const
{
    // The line reads like "VmRSS:   1234 kB": mid(6) drops the label and trimmed() the padding,
    // leaving "1234". A missing file or an unparsable number gives 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}
