// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "file_store.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporary files of replaceAtomically: "<name>.saving-" and six letters or digits.
constexpr QByteArrayView kSavingInfix = ".saving-";
constexpr qsizetype kRandomLength = 6;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

QByteArray randomSuffix()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(kRandomLength, Qt::Uninitialized);
    for (char &c : suffix)
        c = kAlphabet[QRandomGenerator::global()->bounded(int(sizeof(kAlphabet) - 1))];
    return suffix;
}

// Writes all of `bytes`; false with errno set when the system takes no more.
bool writeAll(int descriptor, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), std::size_t(bytes.size()));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes = bytes.sliced(written);
    }
    return true;
}

// A new file that did not exist before, opened for writing; -1 and errno when none can be made.
int createExclusive(const QByteArray &path, mode_t mode)
{
    int descriptor;
    do {
        descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.sliced(path.lastIndexOf('/') + 1);
}

} // namespace

namespace FileStore {

QString shown(const QByteArray &path)
{
    return QFile::decodeName(path);
}

Contents readSmallFile(const QByteArray &path, qint64 maxSize)
{
    Contents result;
    struct stat status{};
    if (::stat(path.constData(), &status) != 0) {
        result.missing = errno == ENOENT;
        result.error = result.missing ? QStringLiteral("no such file") : systemReason(errno);
        return result;
    }
    // A folder, a device or a pipe at this path would fail, never end, or block the window.
    if (!S_ISREG(status.st_mode)) {
        result.error = QStringLiteral("it is not a regular file");
        return result;
    }
    if (status.st_size > maxSize) {
        result.tooLarge = true;
        result.error = QStringLiteral("it is larger than %1 bytes").arg(maxSize);
        return result;
    }
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        result.error = systemReason(errno);
        return result;
    }
    // The file may have grown since it was looked at: read no more than the limit allows.
    QByteArray bytes(maxSize + 1, Qt::Uninitialized);
    qint64 total = 0;
    while (total < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + total, std::size_t(bytes.size() - total));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            result.error = systemReason(errno);
            ::close(descriptor);
            return result;
        }
        if (count == 0)
            break;
        total += count;
    }
    ::close(descriptor);
    if (total > maxSize) {
        result.tooLarge = true;
        result.error = QStringLiteral("it is larger than %1 bytes").arg(maxSize);
        return result;
    }
    bytes.truncate(total);
    result.bytes = std::move(bytes);
    return result;
}

QString replaceAtomically(const QByteArray &path, QByteArrayView contents)
{
    // A link is followed, so that the file it names is replaced and the link stays a link.
    QByteArray target = path;
    if (char *resolved = ::realpath(path.constData(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    struct stat existing{};
    const bool exists = ::stat(target.constData(), &existing) == 0;

    QByteArray temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = target + kSavingInfix.toByteArray() + randomSuffix();
        descriptor = createExclusive(temporary, 0666); // the user's umask applies, as to any new file
        if (descriptor < 0 && errno != EEXIST)
            return systemReason(errno);
    }
    if (descriptor < 0)
        return systemReason(EEXIST);

    auto fail = [&](int error) {
        ::close(descriptor);
        ::unlink(temporary.constData());
        return systemReason(error);
    };
    if (exists && S_ISREG(existing.st_mode))
        ::fchmod(descriptor, existing.st_mode & 07777);
    if (!writeAll(descriptor, contents))
        return fail(errno);
    if (::fsync(descriptor) != 0)
        return fail(errno);
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return systemReason(error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return systemReason(error);
    }
    return {};
}

QByteArray keepAside(const QByteArray &path, QString *error)
{
    for (int number = 1; number < 1000; ++number) {
        const QByteArray aside = path + ".bad" + (number == 1 ? QByteArray() : '.' + QByteArray::number(number));
        // A second name for the same file: the old bytes stay whatever happens to the first.
        if (::link(path.constData(), aside.constData()) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno == ENOENT)
            return {}; // nothing to keep
        // A file system without hard links: copy the bytes instead.
        const int destination = createExclusive(aside, 0600);
        if (destination < 0) {
            if (errno == EEXIST)
                continue;
            if (error)
                *error = systemReason(errno);
            return {};
        }
        const int source = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        bool copied = source >= 0;
        char buffer[65536];
        while (copied) {
            const ssize_t count = ::read(source, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                copied = count == 0;
                break;
            }
            copied = writeAll(destination, QByteArrayView(buffer, count));
        }
        const int copyError = errno;
        if (source >= 0)
            ::close(source);
        copied = ::close(destination) == 0 && copied;
        if (copied)
            return aside;
        ::unlink(aside.constData());
        if (error)
            *error = systemReason(copyError);
        return {};
    }
    if (error)
        *error = QStringLiteral("too many files kept aside already");
    return {};
}

void removeLeftoverSaves(const QByteArray &path, const std::function<bool(const QByteArray &contents)> &isLeftover)
{
    const QByteArray folder = folderOf(path);
    const QByteArray name = nameOf(path);
    DIR *directory = ::opendir(folder.constData());
    if (!directory)
        return;
    QList<QByteArray> leftovers;
    while (const dirent *entry = ::readdir(directory)) {
        const QByteArrayView candidate(entry->d_name);
        if (!candidate.startsWith(name) || candidate.size() < name.size() + 1 + kRandomLength)
            continue;
        const QByteArrayView rest = candidate.sliced(name.size());
        const QByteArrayView random = rest.last(kRandomLength);
        if (!std::all_of(random.begin(), random.end(), isLetterOrDigit))
            continue;
        const QByteArrayView infix = rest.chopped(kRandomLength);
        const bool ours = infix == kSavingInfix;
        const bool earlierVersion = infix == ".";
        if (!ours && !earlierVersion)
            continue;
        const QByteArray leftover = folder + '/' + candidate.toByteArray();
        struct stat status{};
        if (::lstat(leftover.constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (earlierVersion) {
            // Another file may carry such a name by chance ("labmon.ini.backup"): only a file
            // that holds nothing, or exactly what a save writes, is taken for a leftover.
            const Contents contents = readSmallFile(leftover, 1024 * 1024);
            if (!contents.error.isEmpty() || !(contents.bytes.isEmpty() || isLeftover(contents.bytes)))
                continue;
        }
        leftovers << leftover;
    }
    ::closedir(directory);
    for (const QByteArray &leftover : std::as_const(leftovers))
        ::unlink(leftover.constData());
}

} // namespace FileStore
