// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>
#include <sys/types.h>

// A virtual X server (Xvfb) on a display number nobody uses, for a real window without a screen.
// It is started with plain POSIX calls, so that it can run before the test's own application
// exists and connects to it.
class VirtualDisplay
{
public:
    enum class Outcome { Running, NotInstalled, Failed };

    // Starts Xvfb with one screen of `size` at 24 bits per pixel. Null when it cannot run; then
    // `outcome` and `why` say whether it is missing or failed.
    static std::unique_ptr<VirtualDisplay> start(QSize size, Outcome &outcome, QString &why);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // ":<number>", for DISPLAY.
    const QByteArray &name() const { return m_name; }

private:
    VirtualDisplay(pid_t pid, QByteArray name);

    pid_t m_pid;
    QByteArray m_name;
};
