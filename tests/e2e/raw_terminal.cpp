// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "raw_terminal.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// O_NONBLOCK makes read() and write() return EAGAIN instead of blocking, so any waiting is done by
// poll() in fill(). O_NOCTTY keeps the device from becoming the test's controlling terminal.
RawTerminal::RawTerminal(const QString &path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = QStringLiteral("open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Raw mode through cfmakeraw below turns off echo, line editing and character translation, so
    // bytes pass through unchanged.
    termios settings{};
    if (::tcgetattr(m_fd, &settings) != 0) {
        m_error = QStringLiteral("tcgetattr %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    ::cfmakeraw(&settings);
    ::tcsetattr(m_fd, TCSANOW, &settings);
}

RawTerminal::~RawTerminal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawTerminal::write(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        // A partial write loops on the remainder. Because the descriptor is non-blocking, a full
        // device gives -1 with EAGAIN, which ends in false rather than a wait.
        const ssize_t count = ::write(m_fd, bytes.data(), std::size_t(bytes.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes = bytes.sliced(count);
    }
    return true;
}

qint64 RawTerminal::writeWhatFits(QByteArrayView bytes)
{
    qint64 written = 0;
    while (!bytes.isEmpty()) {
        // Stops at the first EAGAIN or zero-byte write and reports what went through. For example,
        // 10000 bytes with room for 4096 returns 4096.
        const ssize_t count = ::write(m_fd, bytes.data(), std::size_t(bytes.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += count;
        bytes = bytes.sliced(count);
    }
    return written;
}

void RawTerminal::fill(std::chrono::milliseconds timeout)
{
    // poll() waits only for the first bytes, and the loop below then drains without waiting. A
    // timeout or a poll error leaves the buffer and m_hungUp as they were.
    pollfd state{m_fd, POLLIN, 0};
    if (::poll(&state, 1, int(timeout.count())) <= 0)
        return;
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::read(m_fd, chunk, sizeof chunk);
        if (count > 0) {
            m_buffer.append(chunk, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // EAGAIN only means the device is drained. End of file or any other error, such as EIO on
        // a pseudo-terminal whose other side closed, marks the other end as gone.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_hungUp = true;
        return;
    }
}

std::optional<QByteArray> RawTerminal::readLine(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        // Only the carriage return is dropped. With "12.5\r\n7" in the buffer, the result is
        // "12.5" and "\n7" stays for the next call.
        if (const qsizetype end = m_buffer.indexOf('\r'); end >= 0) {
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            return line;
        }
        // This is checked after the buffer, so complete lines are still handed out after a
        // hang-up.
        if (m_hungUp || deadline.hasExpired())
            return std::nullopt;
        fill(std::chrono::milliseconds(deadline.remainingTime()));
    }
}

QList<QByteArray> RawTerminal::readLines(int count, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QList<QByteArray> lines;
    while (lines.size() < count) {
        // Each call gets only what is left of one shared deadline, so the whole call is bounded by
        // timeout, not by timeout per line.
        std::optional<QByteArray> line = readLine(std::chrono::milliseconds(deadline.remainingTime()));
        if (!line)
            break;
        lines.append(*line);
    }
    return lines;
}

QByteArray RawTerminal::readUntilQuiet(std::chrono::milliseconds quiet)
{
    for (;;) {
        const qsizetype before = m_buffer.size();
        fill(quiet);
        // Bytes arriving more often than `quiet` keep the loop going. The buffer is handed over
        // and left empty.
        if (m_buffer.size() == before || m_hungUp)
            return std::exchange(m_buffer, {});
    }
}

bool RawTerminal::waitForHangUp(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!m_hungUp && !deadline.hasExpired()) {
        // What arrives meanwhile is thrown away so the buffer does not grow, because only the
        // hang-up matters here.
        m_buffer.clear();
        fill(std::chrono::milliseconds(deadline.remainingTime()));
    }
    return m_hungUp;
}
