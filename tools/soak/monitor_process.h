// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// The monitor as the user runs it, under a name of its own in a fresh folder: a link "soakmon" to
// the executable and a link "com1" to the serial device, so that it opens that device with its
// default settings. Headless; its output goes to ours.
class MonitorProcess
{
public:
    MonitorProcess(const QString &executable, const QString &device);
    ~MonitorProcess(); // ends the process if it still runs
    MonitorProcess(const MonitorProcess &) = delete;
    MonitorProcess &operator=(const MonitorProcess &) = delete;

    bool start(QString &error);
    bool isRunning();
    // How the process ended, in words, once it has.
    QString exitDescription() const { return m_exit; }
    // Resident memory in KiB, from /proc; 0 when unknown.
    qint64 residentKiB() const;

private:
    const QString m_executable;
    const QString m_device;
    QTemporaryDir m_folder;
    pid_t m_pid = -1;
    QString m_exit;
};
