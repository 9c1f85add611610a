// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_copy.h"

#include "parent_watch.h"

#include <QFile>

#include <csignal>

// Each failing step stores its reason in m_error and returns early, leaving isValid false and the
// process unconfigured.
MonitorCopy::MonitorCopy(const QString &baseName)
    : m_baseName(baseName)
{
    if (!m_dir.isValid()) {
        m_error = m_dir.errorString();
        return;
    }
    // INSTRUMENT_MONITOR_PATH is a string literal macro naming the built monitor; the copy takes
    // baseName as its file name.
    QFile executable(QStringLiteral(INSTRUMENT_MONITOR_PATH));
    if (!executable.copy(m_dir.filePath(baseName))) {
        m_error = QStringLiteral("copy %1: %2").arg(executable.fileName(), executable.errorString());
        return;
    }
    // Owner read, write and execute plus group read and execute; without an execute bit the copy
    // could not be started.
    QFile::setPermissions(m_dir.filePath(baseName),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    tieToParent(m_process);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output is discarded, so errorOutput collects only standard error.
    m_process.setStandardOutputFile(QProcess::nullDevice());
}

MonitorCopy::~MonitorCopy()
{
    if (!isRunning())
        return;
    // The destructor kills outright and waits at most five seconds for the process to end.
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool MonitorCopy::writeSettings(const QByteArray &content)
{
    QFile file(m_dir.filePath(m_baseName + QStringLiteral(".ini")));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

void MonitorCopy::start(const QProcessEnvironment &extra, const QStringList &arguments, const QStringList &unset)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    // Names in unset are removed after extra is inserted, so a name given in both ends up absent.
    for (const QString &name : unset)
        environment.remove(name);
    m_process.setProcessEnvironment(environment);
    // Started by its path, as from a shell: the name and the folder come from there.
    m_process.start(m_dir.filePath(m_baseName), arguments);
}

int MonitorCopy::waitForExit(std::chrono::milliseconds timeout)
{
    // A copy that already ended skips the wait; standard error is still drained so the collected
    // output includes its last lines.
    if (isRunning() && !m_process.waitForFinished(int(timeout.count())))
        return -1;
    errorOutput();
    // A crash or a kill counts as -1 whatever exitCode holds.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

int MonitorCopy::signalAndWait(int signalNumber, std::chrono::milliseconds timeout)
{
    // Returns -1 without sending anything when the copy is not running.
    if (!isRunning())
        return -1;
    ::kill(pid_t(m_process.processId()), signalNumber);
    if (!m_process.waitForFinished(int(timeout.count())))
        return -1;
    errorOutput();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QByteArray MonitorCopy::errorOutput()
{
    // readAllStandardError empties QProcess's buffer, so output is accumulated here and each call
    // returns everything collected so far.
    m_errors += m_process.readAllStandardError();
    return m_errors;
}

bool MonitorCopy::terminate(std::chrono::milliseconds timeout)
{
    // True at once when the copy already ended; false only when it outlives the timeout after
    // SIGTERM.
    if (isRunning()) {
        m_process.terminate();
        if (!m_process.waitForFinished(int(timeout.count())))
            return false;
    }
    errorOutput();
    return true;
}
