// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "pty_instrument.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kNobodyThereRetry{10};

// The result is clamped at 0 because poll() treats a negative timeout as waiting forever.
int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

} // namespace

PtyInstrument::PtyInstrument()
{
    // With O_NONBLOCK, read() and write() return EAGAIN instead of waiting, which the plain calls
    // depend on.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios mode{};
    // On any failure m_master ends at -1, so isValid() is false and device() stays empty.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::tcgetattr(m_master, &mode) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        close();
        return;
    }
    // Carriage returns and every other byte must pass unchanged, in both directions.
    ::cfmakeraw(&mode);
    ::tcsetattr(m_master, TCSANOW, &mode);
    // ptsname() is only called after unlockpt(), so the path it gives can be opened.
    m_device = QFile::decodeName(::ptsname(m_master));
}

PtyInstrument::~PtyInstrument()
{
    close();
}

// tcgetattr() on the master reads the settings both ends share. On a closed master the zeroed
// struct comes back.
termios PtyInstrument::lineMode() const
{
    termios mode{};
    ::tcgetattr(m_master, &mode);
    return mode;
}

void PtyInstrument::close()
{
    if (m_master >= 0)
        ::close(m_master);
    // Resetting to -1 makes a second close(), including the one in the destructor, do nothing.
    m_master = -1;
}

qsizetype PtyInstrument::send(QByteArrayView bytes)
{
    if (m_master < 0)
        return -1;
    const ssize_t count = ::write(m_master, bytes.data(), std::size_t(bytes.size()));
    if (count >= 0)
        return qsizetype(count);
    // EIO: nobody has the device open (yet, or any more); the bytes are not taken.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == EIO ? 0 : -1;
}

// Each round sends what fits, drops it from the view, drains input and polls at most 50 ms. It
// returns false at the deadline or on a failed write, even when part of the bytes already went
// out.
bool PtyInstrument::sendAll(QByteArrayView bytes, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!bytes.isEmpty()) {
        const qsizetype sent = send(bytes);
        if (sent < 0)
            return false;
        bytes = bytes.sliced(sent);
        if (bytes.isEmpty())
            break;
        // The monitor answers probes while we write; taking its bytes keeps it from blocking.
        readAvailable();
        pollfd room{m_master, POLLOUT, 0};
        // An interrupted poll() just starts another round.
        if (::poll(&room, 1, std::min(millisecondsLeft(deadline), 50)) < 0 && errno != EINTR)
            return false;
        if ((room.revents & POLLHUP) != 0)
            std::this_thread::sleep_for(kNobodyThereRetry);
        // The deadline is checked only after an attempt, so a zero timeout still makes one send.
        if (Clock::now() >= deadline)
            return false;
    }
    return true;
}

void PtyInstrument::readAvailable()
{
    if (m_master < 0)
        return;
    char chunk[4096];
    ssize_t count = 0;
    // The loop stops when read() returns 0 or -1: EAGAIN once the terminal is empty, EIO while
    // nobody holds the other end.
    while ((count = ::read(m_master, chunk, sizeof chunk)) > 0)
        m_received.append(chunk, count);
}

const QByteArray &PtyInstrument::received()
{
    readAvailable();
    return m_received;
}

QByteArray PtyInstrument::take()
{
    readAvailable();
    return std::exchange(m_received, {});
}

bool PtyInstrument::waitFor(QByteArrayView text, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        readAvailable();
        // For "abcOKxy" and text "OK", at is 3 and five bytes are removed, so "xy" stays for the
        // next call.
        if (const qsizetype at = m_received.indexOf(text); at >= 0) {
            m_received.remove(0, at + text.size());
            return true;
        }
        // This check comes after a read, so text already waiting is found even with a zero timeout
        // or a closed master.
        if (m_master < 0 || Clock::now() >= deadline)
            return false;
        pollfd input{m_master, POLLIN, 0};
        ::poll(&input, 1, std::min(millisecondsLeft(deadline), 50));
        // Until the monitor opens its end the master reports a hang-up at once; poll would spin.
        if ((input.revents & POLLHUP) != 0)
            std::this_thread::sleep_for(kNobodyThereRetry);
    }
}
