// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <chrono>

// A copy of the built instrument-monitor under a name of its own in a fresh folder, run as a child
// process the way a user runs it: the folder holds the copy's settings file "<name>.ini" and its
// port links "com<n>".
class MonitorCopy
{
public:
    explicit MonitorCopy(const QString &baseName);
    // Ends the copy if it still runs.
    ~MonitorCopy();
    MonitorCopy(const MonitorCopy &) = delete;
    MonitorCopy &operator=(const MonitorCopy &) = delete;

    // False when the folder or the copy could not be made; errorString() says why.
    bool isValid() const { return m_error.isEmpty(); }
    const QString &errorString() const { return m_error; }

    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    bool writeSettings(const QByteArray &content);

    // Starts the copy with the test's environment plus these variables, less those in `unset`.
    void start(const QProcessEnvironment &extra, const QStringList &arguments = {}, const QStringList &unset = {});
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // What the copy printed on standard error (its log when headless, Qt's warnings), all of it.
    QByteArray errorOutput();
    // SIGTERM: the monitor ends as when the user closes it, without the exit question.
    bool terminate(std::chrono::milliseconds timeout);
    // Waits for the copy to end by itself; its exit code, or -1 when it did not end in time or did
    // not end normally.
    int waitForExit(std::chrono::milliseconds timeout);
    // Sends a signal and waits for the copy to end; its exit code, or -1 when it did not end in
    // time or did not end normally.
    int signalAndWait(int signalNumber, std::chrono::milliseconds timeout);

private:
    QTemporaryDir m_dir;
    QString m_baseName;
    QString m_error;
    QProcess m_process;
    QByteArray m_errors;
};
