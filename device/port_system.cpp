// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "port_system.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>

#include <chrono>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PortSystem {

namespace {

#ifdef Q_OS_UNIX
// A lock file that cannot be read as a pid is honoured for as long as QLockFile honours it.
constexpr std::chrono::milliseconds kUnreadableLockLifetime{30000};

// The line a lock file holds at index `line` (0 for the pid), without its line feed.
QByteArray lockLine(const QList<QByteArray> &lines, int line)
{
    return line < lines.size() ? lines.at(line).trimmed() : QByteArray{};
}

// The folders where Qt SerialPort looks for a place to lock a device, in its own order; other
// programs (minicom, lockdev) use one of them as well.
QStringList lockFolders()
{
    QStringList folders{QStringLiteral("/var/lock"),        QStringLiteral("/etc/locks"),
                        QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
                        QStringLiteral("/tmp"),             QStringLiteral("/var/tmp"),
                        QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock")};
    folders.append(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    return folders;
}

// "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3: the name Qt SerialPort gives the
// lock of the device it opens.
QString lockFileName(const QString &device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

bool isProcessRunning(qint64 pid)
{
    // EPERM: it runs, under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The pid a lock file names, in whichever form its program wrote it; nothing when it names none.
std::optional<qint64> lockFilePid(const QByteArray &content)
{
    // The binary form is an int of this machine. Its high byte is zero for any pid there can be,
    // and no text lock file holds a zero byte.
    if (content.size() == qsizetype(sizeof(int)) && content.contains('\0')) {
        int pid = 0;
        std::memcpy(&pid, content.constData(), sizeof(pid));
        return pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
    }
    // Text: the pid first on the first line, perhaps padded, perhaps followed by names.
    const QByteArray firstLine = content.split('\n').constFirst().simplified();
    bool isNumber = false;
    const qint64 pid = firstLine.split(' ').constFirst().toLongLong(&isNumber);
    return isNumber && pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}
#endif

} // namespace

DeviceKind kindOf(const QString &device, bool hasUsbIdentifiers, const QString &description)
{
#ifdef Q_OS_WIN
    Q_UNUSED(device);
    if (description.contains(QLatin1String("Bluetooth"), Qt::CaseInsensitive))
        return DeviceKind::Bluetooth;
    if (hasUsbIdentifiers)
        return DeviceKind::UsbAdapter;
    // The name Windows gives the ports on the main board.
    if (description.startsWith(QLatin1String("Communications Port"), Qt::CaseInsensitive))
        return DeviceKind::BuiltIn;
    return DeviceKind::Other;
#else
    Q_UNUSED(description);
    const QString name = QFileInfo(device).fileName();
    if (name.startsWith(QLatin1String("rfcomm")))
        return DeviceKind::Bluetooth;
    if (hasUsbIdentifiers || name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM")))
        return DeviceKind::UsbAdapter;
    static const QRegularExpression builtIn(QStringLiteral("^ttyS[0-9]+$"));
    if (builtIn.match(name).hasMatch())
        return DeviceKind::BuiltIn;
    return DeviceKind::Other;
#endif
}

int ownPortNumber(const QString &device)
{
#ifdef Q_OS_WIN
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]{0,5})$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = com.match(device);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
#else
    static const QRegularExpression builtIn(QStringLiteral("^/dev/ttyS([0-9]{1,5})$"));
    const QRegularExpressionMatch match = builtIn.match(device);
    return match.hasMatch() ? match.captured(1).toInt() + 1 : 0;
#endif
}

QString stableNameFolder()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("/dev/serial/by-id");
#else
    return {};
#endif
}

QString canonicalDevice(const QString &path)
{
#ifdef Q_OS_WIN
    return path;
#else
    return QFileInfo(path).canonicalFilePath();
#endif
}

bool isCharacterDevice(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode);
#else
    Q_UNUSED(path);
    return true;
#endif
}

LockHolder lockHolder(const QStringList &names)
{
    LockHolder holder = LockHolder::Nobody;
    for (const QString &name : names) {
        const LockHolder found = lockHolder(name);
        if (found == LockHolder::OtherProcess)
            return found;
        if (found == LockHolder::ThisProcess)
            holder = found;
    }
    return holder;
}

QStringList lockFiles(const QString &device)
{
    QStringList found;
#ifdef Q_OS_UNIX
    const QString name = lockFileName(device);
    for (const QString &folder : lockFolders()) {
        // /var/lock is a link to /run/lock on most systems: one file, found twice.
        const QString path = QFileInfo(QDir(folder).filePath(name)).canonicalFilePath();
        if (!path.isEmpty() && !found.contains(path))
            found.append(path);
    }
#else
    Q_UNUSED(device);
#endif
    return found;
}

LockHolder lockHolder(const QString &device)
{
#ifdef Q_OS_UNIX
    LockHolder holder = LockHolder::Nobody;
    for (const QString &path : lockFiles(device)) {
        const LockHolder found = lockFileHolder(path);
        if (found == LockHolder::OtherProcess)
            return found;
        if (found == LockHolder::ThisProcess)
            holder = found;
    }
    return holder;
#else
    // Windows keeps no lock files: it refuses a second open itself.
    Q_UNUSED(device);
    return LockHolder::Nobody;
#endif
}

LockHolder lockFileHolder(const QString &lockFilePath)
{
#ifdef Q_OS_UNIX
    QFile file(lockFilePath);
    if (!file.exists())
        return LockHolder::Nobody;
    // A lock file is a few short lines; more is not a lock file anyone wrote for us.
    constexpr qint64 kLockFileMaxSize = 4096;
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.read(kLockFileMaxSize) : QByteArray{};

    const std::optional<qint64> pid = lockFilePid(content);
    if (!pid) {
        const qint64 age = QFileInfo(lockFilePath).lastModified().msecsTo(QDateTime::currentDateTime());
        return qAbs(age) < kUnreadableLockLifetime.count() ? LockHolder::OtherProcess : LockHolder::Nobody;
    }
    if (*pid == QCoreApplication::applicationPid())
        return LockHolder::ThisProcess;

    // Qt writes: pid, program, host name, machine id, boot id. A lock of another machine (a
    // shared folder) cannot be checked and is honoured; one from before the last boot is over.
    const QList<QByteArray> lines = content.split('\n');
    const QByteArray hostName = lockLine(lines, 2);
    const QByteArray machineId = lockLine(lines, 3);
    const QByteArray bootId = lockLine(lines, 4);
    const bool otherMachine = !machineId.isEmpty() ? machineId != QSysInfo::machineUniqueId()
                                                   : !hostName.isEmpty() && QString::fromUtf8(hostName) != QSysInfo::machineHostName();
    if (otherMachine)
        return LockHolder::OtherProcess;
    if (!bootId.isEmpty() && bootId != QSysInfo::bootUniqueId())
        return LockHolder::Nobody;
    // Qt would also give the lock up when the pid now runs a program of another name. Nothing
    // tells a reused pid from a program that changed its name, and taking the lock of a program
    // that runs opens its port under it; so it waits until that pid ends.
    return isProcessRunning(*pid) ? LockHolder::OtherProcess : LockHolder::Nobody;
#else
    Q_UNUSED(lockFilePath);
    return LockHolder::Nobody;
#endif
}

EntryKind entryKind(const QString &path)
{
    const QFileInfo entry(path);
    if (entry.isSymLink())
        return EntryKind::SymbolicLink;
    return entry.exists() ? EntryKind::Other : EntryKind::Nothing;
}

QString linkTarget(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(name.constData(), target.data(), std::size_t(target.size()));
    return length < 0 ? QString() : QFile::decodeName(target.left(length));
#else
    return QFileInfo(path).symLinkTarget();
#endif
}

bool pointLink(const QString &path, const QString &target, QString &error)
{
#ifdef Q_OS_UNIX
    // Made under a name of its own beside the entry, then renamed over it: rename() replaces a
    // link in one step, so a running monitor never finds the port number unassigned.
    const QFileInfo entry(path);
    const QByteArray encodedTarget = QFile::encodeName(target);
    QByteArray temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = QFile::encodeName(entry.dir().filePath(
            QStringLiteral(".%1.%2").arg(entry.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))));
        if (::symlink(encodedTarget.constData(), temporary.constData()) == 0)
            break;
        if (errno != EEXIST || attempt == 8) {
            error = QStringLiteral("cannot make a link in %1: %2").arg(entry.path(), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        error = QStringLiteral("cannot make the link %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(temporary.constData());
        return false;
    }
    return true;
#else
    Q_UNUSED(path);
    Q_UNUSED(target);
    error = QStringLiteral("port numbers are the system's own here");
    return false;
#endif
}

} // namespace PortSystem
