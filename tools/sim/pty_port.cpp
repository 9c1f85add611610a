// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "pty_port.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How much is read in one go before the event loop gets its turn again, and how far the queue
// may run down before a flood is asked for more.
constexpr qsizetype kReadChunk = 4096;
constexpr int kReadChunksPerTurn = 16;
constexpr qsizetype kLowWater = 16 * 1024;

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool makeRaw(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

} // namespace

std::unique_ptr<PtyPort> PtyPort::open(QString &error)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        error = systemError("posix_openpt");
        return nullptr;
    }
    auto fail = [&](const char *what) {
        error = systemError(what);
        ::close(master);
        return nullptr;
    };
    if (::fcntl(master, F_SETFD, FD_CLOEXEC) != 0)
        return fail("fcntl");
    if (::grantpt(master) != 0)
        return fail("grantpt");
    if (::unlockpt(master) != 0)
        return fail("unlockpt");
    const char *slaveName = ::ptsname(master);
    if (slaveName == nullptr)
        return fail("ptsname");
    const QString devicePath = QFile::decodeName(slaveName);
    if (!makeRaw(master))
        return fail("tcsetattr");
    if (::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) != 0)
        return fail("fcntl");

    // The line settings belong to the slave side, so raw mode is set there too. Opening and
    // closing the slave once also puts the master into its "no one there" state: before the
    // slave's first open the master would accept bytes for a reader that does not exist yet.
    const int slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0)
        return fail("open slave");
    const bool raw = makeRaw(slave);
    ::close(slave);
    if (!raw)
        return fail("tcsetattr slave");

    return std::unique_ptr<PtyPort>(new PtyPort(master, devicePath));
}

PtyPort::PtyPort(int masterFd, QString devicePath)
    : m_masterFd(masterFd)
    , m_devicePath(std::move(devicePath))
    , m_readNotifier(masterFd, QSocketNotifier::Read)
    , m_writeNotifier(masterFd, QSocketNotifier::Write)
{
    m_readNotifier.setEnabled(false);
    m_writeNotifier.setEnabled(false);
    connect(&m_readNotifier, &QSocketNotifier::activated, this, &PtyPort::readAvailable);
    connect(&m_writeNotifier, &QSocketNotifier::activated, this, &PtyPort::onWritable);
    m_peerPoll.setInterval(kPeerPollInterval);
    connect(&m_peerPoll, &QTimer::timeout, this, &PtyPort::pollPeer);
    m_peerPoll.start();
}

PtyPort::~PtyPort()
{
    m_readNotifier.setEnabled(false);
    m_writeNotifier.setEnabled(false);
    ::close(m_masterFd);
}

void PtyPort::pollPeer()
{
    pollfd state{m_masterFd, POLLIN, 0};
    if (::poll(&state, 1, 0) < 0)
        return;
    const bool hungUp = (state.revents & POLLHUP) != 0;
    if (m_peerOpen) {
        // Polled while open only when not reading.
        if (hungUp)
            peerGone();
        return;
    }
    if (!hungUp) {
        m_peerOpen = true;
        if (m_reading) {
            m_peerPoll.stop();
            m_readNotifier.setEnabled(true);
        }
        updateWriteNotifier();
        emit peerOpened();
        if (m_reading)
            readAvailable();
    } else if ((state.revents & POLLIN) != 0 && m_reading) {
        // Written just before the slave was closed again; still worth logging.
        readAvailable();
    }
}

void PtyPort::stopReading()
{
    m_reading = false;
    m_readNotifier.setEnabled(false);
    m_peerPoll.start();
}

void PtyPort::readAvailable()
{
    QByteArray bytes;
    char buffer[kReadChunk];
    bool gone = false;
    for (int chunk = 0; chunk < kReadChunksPerTurn; ++chunk) {
        const ssize_t count = ::read(m_masterFd, buffer, sizeof buffer);
        if (count > 0) {
            bytes.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // EIO (or end of file) means the last slave descriptor was closed.
        gone = count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (!bytes.isEmpty())
        emit received(bytes);
    if (gone)
        peerGone();
}

bool PtyPort::send(QByteArrayView bytes)
{
    if (!m_peerOpen)
        return false;
    if (m_outputStart > 0 && m_outputStart >= m_output.size() / 2) {
        m_output.remove(0, m_outputStart);
        m_outputStart = 0;
    }
    m_output.append(bytes);
    flush();
    return true;
}

void PtyPort::setWantsData(bool wants)
{
    m_wantsData = wants;
    updateWriteNotifier();
}

void PtyPort::resetStallRecord()
{
    m_longestStall = std::chrono::nanoseconds{0};
    m_stalledSince.reset();
}

void PtyPort::onWritable()
{
    flush();
    if (m_peerOpen && m_wantsData && pendingBytes() < kLowWater)
        emit wantsData();
}

void PtyPort::flush()
{
    const bool hadOutput = pendingBytes() > 0;
    while (m_peerOpen && pendingBytes() > 0) {
        const ssize_t count =
            ::write(m_masterFd, m_output.constData() + m_outputStart, std::size_t(pendingBytes()));
        if (count > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (m_stalledSince) {
                m_longestStall = std::max(m_longestStall, std::chrono::nanoseconds(now - *m_stalledSince));
                m_stalledSince.reset();
            }
            m_outputStart += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!m_stalledSince)
                m_stalledSince = std::chrono::steady_clock::now();
            break;
        }
        peerGone();
        return;
    }
    if (pendingBytes() == 0) {
        m_output.clear();
        m_outputStart = 0;
    }
    updateWriteNotifier();
    if (hadOutput && pendingBytes() == 0)
        emit drained();
}

void PtyPort::peerGone()
{
    if (!m_peerOpen)
        return;
    m_peerOpen = false;
    m_readNotifier.setEnabled(false);
    m_writeNotifier.setEnabled(false);
    m_output.clear();
    m_outputStart = 0;
    m_stalledSince.reset();
    // Whatever still waits for the reader that has gone was meant for it alone. The other way
    // holds nothing of it (the read that found it gone had taken everything), but it may already
    // hold a command from the next reader, who opened the device again in the meantime.
    ::tcflush(m_masterFd, TCOFLUSH);
    m_peerPoll.start();
    emit peerClosed();
}

void PtyPort::updateWriteNotifier()
{
    m_writeNotifier.setEnabled(m_peerOpen && (pendingBytes() > 0 || m_wantsData));
}
