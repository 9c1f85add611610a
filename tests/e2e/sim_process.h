// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTime>

#include <chrono>

// The built instrument-sim running as a child process, with its standard output and standard
// error collected while the test's event loop turns (QTRY_* and QTest::qWait turn it).
class SimProcess
{
public:
    explicit SimProcess(const QStringList &arguments);
    // Asks the simulator to end (SIGTERM), and kills it if it does not.
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Waits until the simulator has printed `count` "device:" lines.
    bool waitForDevices(int count, std::chrono::milliseconds timeout);
    // The devices from the "device:" lines so far, the current one last.
    QStringList devices();
    QList<QByteArray> outputLines();
    QByteArray errorOutput();

    // One line of the conversation log, "HH:mm:ss.zzz <- I?": direction "<-" for a received
    // command, "->" for an answer line, "--" for an event.
    struct LogLine
    {
        QTime time;
        QByteArray direction;
        QByteArray text;
    };
    QList<LogLine> conversation();
    // How often the simulator has received exactly this command, answered or not.
    qsizetype receivedCount(QByteArrayView command);

    qint64 processId() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // Sends SIGTERM; true when the simulator then ended normally with exit code 0.
    bool terminate(std::chrono::milliseconds timeout);
    // Waits for the simulator to end on its own; its exit code, or -1 when it did not end in time.
    int waitForExitCode(std::chrono::milliseconds timeout);

private:
    void collect();

    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};
