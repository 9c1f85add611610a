// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "sim_process.h"

#include "parent_watch.h"

#include <QTest>

SimProcess::SimProcess(const QStringList &arguments)
{
    // The modifier must be set before start() so that it runs in the forked child.
    tieToParent(m_process);
    m_process.start(QStringLiteral(INSTRUMENT_SIM_PATH), arguments);
}

SimProcess::~SimProcess()
{
    // SIGTERM first, with up to 5 s to end, then SIGKILL and another 5 s.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void SimProcess::collect()
{
    // m_output and m_errors keep everything since the start, so each reader re-parses the whole
    // output.
    m_output += m_process.readAllStandardOutput();
    m_errors += m_process.readAllStandardError();
}

bool SimProcess::waitForDevices(int count, std::chrono::milliseconds timeout)
{
    // qWaitFor turns the event loop, which lets QProcess read the pipes. It also stops when the
    // simulator ends, and the second check tells that case from success.
    return QTest::qWaitFor([&] { return devices().size() >= count || !isRunning(); }, int(timeout.count()))
        && devices().size() >= count;
}

QStringList SimProcess::devices()
{
    QStringList paths;
    for (const QByteArray &line : outputLines()) {
        if (line.startsWith("device: "))
            paths.append(QString::fromLocal8Bit(line.mid(8)));
    }
    return paths;
}

QList<QByteArray> SimProcess::outputLines()
{
    collect();
    QList<QByteArray> lines = m_output.split('\n');
    // split() always yields at least one element, so empty output gives an empty list.
    lines.removeLast(); // the line not yet ended, or the empty text after the last newline
    return lines;
}

QByteArray SimProcess::errorOutput()
{
    collect();
    return m_errors;
}

QList<SimProcess::LogLine> SimProcess::conversation()
{
    QList<LogLine> lines;
    for (const QByteArray &line : errorOutput().split('\n')) {
        // Time, direction and text are separated by single blanks; the text may hold blanks.
        const qsizetype timeEnd = line.indexOf(' ');
        // For "12:00:01.250 <- I?", timeEnd is 12 and directionEnd is 15, which gives direction
        // "<-" and text "I?".
        const qsizetype directionEnd = line.indexOf(' ', timeEnd + 1);
        // Lines without two blanks, such as the empty piece after the last newline, are skipped,
        // as are those whose first field is not a valid time.
        if (timeEnd < 0 || directionEnd < 0)
            continue;
        const QTime time = QTime::fromString(QString::fromLatin1(line.first(timeEnd)), QStringLiteral("HH:mm:ss.zzz"));
        if (time.isValid())
            lines.append({time, line.sliced(timeEnd + 1, directionEnd - timeEnd - 1), line.sliced(directionEnd + 1)});
    }
    return lines;
}

qsizetype SimProcess::receivedCount(QByteArrayView command)
{
    qsizetype count = 0;
    // "I?" counts "I?" and "I?  (silent, not answered)", but not "I?1".
    for (const LogLine &line : conversation()) {
        // A note may follow the command: "<- I?  (silent, not answered)".
        if (line.direction == "<-" && line.text.startsWith(command)
            && (line.text.size() == command.size() || line.text.sliced(command.size()).startsWith("  (")))
            ++count;
    }
    return count;
}

bool SimProcess::terminate(std::chrono::milliseconds timeout)
{
    // A process still running at the timeout is left running here, and the destructor ends it.
    if (isRunning()) {
        m_process.terminate();
        if (!m_process.waitForFinished(int(timeout.count())))
            return false;
    }
    collect();
    // A crash or a kill is CrashExit and gives false, whatever its code.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

int SimProcess::waitForExitCode(std::chrono::milliseconds timeout)
{
    // waitForFinished() fails on a process that has already ended.
    if (isRunning() && !m_process.waitForFinished(int(timeout.count())))
        return -1;
    collect();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}
