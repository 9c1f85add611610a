// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "parent_watch.h"

#include <QByteArray>
#include <QFile>
#include <QMetaType>
#include <QSerialPort>
#include <QString>
#include <QTest>

#include <optional>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Another program with the device open: a process of its own that holds it until released, in
// one of the ways programs keep each other off a serial port.
class OtherProgramHolding
{
public:
    enum class Hold {
        QtSerialPort,   // Qt's lock file and exclusive mode, as another Qt program does
        Flock,          // flock(LOCK_EX) on its descriptor, as serial libraries do in exclusive mode
        ExclusiveMode,  // TIOCEXCL on its descriptor, nothing else
        AsciiLockFile,  // a lock file "%10d name user\n" written an hour ago by a terminal program
        BinaryLockFile, // a lock file holding the pid as a binary int, written an hour ago
    };

    explicit OtherProgramHolding(const QString &device, Hold hold = Hold::QtSerialPort)
        : m_lockFile(lockFileOf(device))
        , m_usesLockFile(leavesALockFile(hold))
    {
        int ready[2];
        int release[2];
        // Close-on-exec: a program started meanwhile must not keep the release pipe open.
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        // Prepared before the fork: the child of a threaded process keeps to plain system calls.
        const QByteArray node = QFile::encodeName(device);
        const QByteArray lockFile = QFile::encodeName(m_lockFile);
        const pid_t parent = ::getpid();
        m_child = ::fork();
        if (m_child == 0) {
            endWithParent(parent);
            ::close(ready[0]);
            ::close(release[1]);
            QSerialPort port;
            int descriptor = -1;
            bool held = false;
            if (hold == Hold::QtSerialPort) {
                port.setPortName(device);
                held = port.open(QIODevice::ReadWrite);
            } else {
                descriptor = ::open(node.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
                held = descriptor >= 0 && holdBy(hold, descriptor, lockFile.constData());
            }
            const char opened = held ? 'y' : 'n';
            char released = 0;
            if (::write(ready[1], &opened, 1) == 1)
                while (::read(release[0], &released, 1) > 0) {
                }
            if (held && m_usesLockFile)
                ::unlink(lockFile.constData());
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

    // The lock file the program leaves (Qt's, or its own); still there while it holds the device.
    bool lockFileIsThere() const { return QFile::exists(m_lockFile); }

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

    // The rows of a QtTest table of the ways other than Qt's own, in a column "hold".
    static void addHoldRows();
    static bool leavesALockFile(Hold hold) { return hold == Hold::AsciiLockFile || hold == Hold::BinaryLockFile; }

    // Whether the device is in exclusive mode, seen from outside: an ordinary user's open fails,
    // the superuser's succeeds and asks. Nothing when it cannot be told.
    static std::optional<bool> isExclusive(const QString &device)
    {
        const int descriptor = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            return errno == EBUSY ? std::optional<bool>(true) : std::nullopt;
        int exclusive = 0;
        const bool known = ::ioctl(descriptor, TIOCGEXCL, &exclusive) == 0;
        ::close(descriptor);
        return known ? std::optional<bool>(exclusive != 0) : std::nullopt;
    }

private:
    // Where terminal programs and Qt lock a device: "/var/lock/LCK..pts_3" for /dev/pts/3.
    static QString lockFileOf(QString device)
    {
        return QStringLiteral("/var/lock/LCK..") + device.remove(0, 5).replace(QLatin1Char('/'), QLatin1Char('_'));
    }

    // In the child: only system calls.
    static bool holdBy(Hold hold, int descriptor, const char *lockFile)
    {
        switch (hold) {
        case Hold::Flock:
            return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        case Hold::ExclusiveMode:
            return ::ioctl(descriptor, TIOCEXCL) == 0;
        case Hold::AsciiLockFile:
        case Hold::BinaryLockFile:
            break;
        case Hold::QtSerialPort:
            return false;
        }
        const int lock = ::open(lockFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (lock < 0)
            return false;
        const int pid = int(::getpid());
        char text[32];
        int length = 0;
        if (hold == Hold::BinaryLockFile) {
            static_assert(sizeof(pid) <= sizeof(text));
            __builtin_memcpy(text, &pid, sizeof(pid));
            length = int(sizeof(pid));
        } else {
            // printf '%10d name user\n' without printf.
            char digits[12];
            int count = 0;
            for (int rest = pid; rest > 0; rest /= 10)
                digits[count++] = char('0' + rest % 10);
            for (int pad = count; pad < 10; ++pad)
                text[length++] = ' ';
            while (count > 0)
                text[length++] = digits[--count];
            for (const char c : {' ', 'n', 'a', 'm', 'e', ' ', 'u', 's', 'e', 'r', '\n'})
                text[length++] = c;
        }
        const bool written = ::write(lock, text, std::size_t(length)) == length;
        const timespec anHourAgo{::time(nullptr) - 3600, 0};
        const timespec times[2] = {anHourAgo, anHourAgo};
        const bool aged = ::futimens(lock, times) == 0;
        ::close(lock);
        return written && aged;
    }

    QString m_lockFile;
    bool m_usesLockFile = false;
    pid_t m_child = -1;
    int m_release = -1;
    bool m_holding = false;
};

Q_DECLARE_METATYPE(OtherProgramHolding::Hold)

inline void OtherProgramHolding::addHoldRows()
{
    QTest::addColumn<Hold>("hold");
    QTest::newRow("flock, as serial libraries do in exclusive mode") << Hold::Flock;
    QTest::newRow("exclusive mode alone") << Hold::ExclusiveMode;
    QTest::newRow("an hour-old lock file: pid, name and user on one line") << Hold::AsciiLockFile;
    QTest::newRow("an hour-old lock file: the pid in binary") << Hold::BinaryLockFile;
}
