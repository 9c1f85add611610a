// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "parent_watch.h"

#include <QSerialPort>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Another program with the device open: a process of its own that holds it with QSerialPort (and
// so with Qt's lock file) until released.
class OtherProgramHolding
{
public:
    explicit OtherProgramHolding(const QString &device)
    {
        int ready[2];
        int release[2];
        // Close-on-exec: a program started meanwhile must not keep the release pipe open.
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        const pid_t parent = ::getpid();
        m_child = ::fork();
        if (m_child == 0) {
            endWithParent(parent);
            ::close(ready[0]);
            ::close(release[1]);
            QSerialPort port;
            port.setPortName(device);
            const char opened = port.open(QIODevice::ReadWrite) ? 'y' : 'n';
            char released = 0;
            if (::write(ready[1], &opened, 1) == 1)
                while (::read(release[0], &released, 1) > 0) {
                }
            port.close();
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char opened = 0;
        m_holding = m_child > 0 && ::read(ready[0], &opened, 1) == 1 && opened == 'y';
        ::close(ready[0]);
    }
    ~OtherProgramHolding()
    {
        if (m_child > 0 && !letGo())
            ::kill(m_child, SIGKILL);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }
    OtherProgramHolding(const OtherProgramHolding &) = delete;
    OtherProgramHolding &operator=(const OtherProgramHolding &) = delete;

    bool isHolding() const { return m_holding; }

    // Closes the device the ordinary way, which removes the lock file; true once it has.
    bool letGo()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_child <= 0)
            return false;
        int status = 0;
        const bool ended = ::waitpid(m_child, &status, 0) == m_child;
        m_child = -1;
        return ended && WIFEXITED(status);
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_holding = false;
};
