// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "virtual_display.h"

#include "parent_watch.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
// Bounds the whole wait for the display number across every poll and read, not each call on its
// own.
constexpr auto kStartTimeout = 10s;
// How long the destructor waits after SIGTERM before it sends SIGKILL.
constexpr auto kStopTimeout = 5s;

// Reads errno, so call it straight after the failing call, before anything else can change errno.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Reads what the server writes to the pipe, up to the newline that ends its display number.
QByteArray readDisplayNumber(int fd, QString &why)
{
    QByteArray number;
    // One deadline for the whole loop: a number that arrives in several small reads still has to
    // arrive within kStartTimeout in total.
    const QDeadlineTimer deadline(kStartTimeout);
    while (!number.endsWith('\n')) {
        pollfd readable{fd, POLLIN, 0};
        // Once the deadline has passed, remainingTime gives 0, so poll returns 0 at once and the
        // timeout branch is taken.
        const int ready = ::poll(&readable, 1, int(deadline.remainingTime()));
        if (ready == 0) {
            why = QStringLiteral("Xvfb did not report a display in time");
            return {};
        }
        if (ready < 0) {
            // A signal interrupted poll; it is tried again with whatever time is left.
            if (errno == EINTR)
                continue;
            why = systemError("poll");
            return {};
        }
        char chunk[16];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A result of 0 is end of file: every write end is closed, because the parent closed its
        // own and the server has exited.
        if (got <= 0) {
            why = QStringLiteral("Xvfb ended before it reported a display (see its messages above)");
            return {};
        }
        number.append(chunk, got);
    }
    // Drops the newline the loop waited for: "99\n" becomes "99".
    return number.trimmed();
}

} // namespace

VirtualDisplay::VirtualDisplay(pid_t pid, QByteArray name)
    : m_pid(pid)
    , m_name(std::move(name))
{
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::start(QSize size, Outcome &outcome, QString &why)
{
    // Set to Failed first, so every early return except the missing-program case reports a
    // failure.
    outcome = Outcome::Failed;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        outcome = Outcome::NotInstalled;
        why = QStringLiteral("Xvfb is not installed");
        return nullptr;
    }

    // The server picks a free display itself and writes its number to the pipe: no guessing, no
    // race with other servers starting at the same time.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        why = systemError("pipe");
        return nullptr;
    }
    ::fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC); // only the write end goes to the server

    const QByteArray path = QFile::encodeName(program);
    const QByteArray displayFd = QByteArray::number(pipeFds[1]);
    // For an 800x600 size this gives "800x600x24".
    const QByteArray screen = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height()) + "x24";
    const char *argv[] = {path.constData(), "-displayfd", displayFd.constData(), "-screen", "0",
                          screen.constData(), "-nolisten", "tcp", nullptr};
    // Taken before fork, because getpid in the child would return the child's own pid.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // In the child, execv returns only if it fails; _exit(127) then leaves without running the
    // exit handlers the child shares with the test process.
    if (pid == 0) {
        endWithParent(parent);
        ::execv(path.constData(), const_cast<char **>(argv));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent's write end is already closed here on both paths, so a server that dies makes the
    // read see end of file instead of waiting out the deadline.
    if (pid < 0) {
        why = systemError("fork");
        ::close(pipeFds[0]);
        return nullptr;
    }

    const QByteArray number = readDisplayNumber(pipeFds[0], why);
    ::close(pipeFds[0]);
    // Built even when no number came back, so that dropping it on the failure path still
    // terminates and reaps the child.
    auto display = std::unique_ptr<VirtualDisplay>(new VirtualDisplay(pid, ':' + number));
    if (number.isEmpty())
        return nullptr; // the destructor has ended the server
    outcome = Outcome::Running;
    return display;
}

VirtualDisplay::~VirtualDisplay()
{
    ::kill(m_pid, SIGTERM);
    // waitpid with WNOHANG returns 0 while the server runs; it is checked every 10 ms until it has
    // been reaped or fails.
    const QDeadlineTimer deadline(kStopTimeout);
    while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
        // After the deadline, SIGKILL and a blocking waitpid, so the child does not stay behind as
        // a zombie.
        if (deadline.hasExpired()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            return;
        }
        ::usleep(10'000);
    }
}
