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
#include <utility>
#include <vector>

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

Contents readSmallFile(const QByteArray &path, qint64 maxSize, Links links)
{
    Contents result;
    struct stat status{};
    const int looked = links == Links::Follow ? ::stat(path.constData(), &status) : ::lstat(path.constData(), &status);
    if (looked != 0) {
        result.missing = errno == ENOENT;
        result.error = result.missing ? QStringLiteral("no such file") : systemReason(errno);
        return result;
    }
    if (S_ISLNK(status.st_mode)) {
        result.error = QStringLiteral("it is a symbolic link, which is not followed here; name the file itself");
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
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::Refuse ? O_NOFOLLOW : 0);
    int descriptor;
    do {
        descriptor = ::open(path.constData(), flags);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        result.error = errno == ELOOP ? QStringLiteral("it is a symbolic link, which is not followed here; name the "
                                                       "file itself")
                                      : systemReason(errno);
        return result;
    }
    // Something else may have taken the name since it was looked at: what is open is what counts.
    struct stat opened{};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        result.error = QStringLiteral("it is not a regular file");
        ::close(descriptor);
        return result;
    }
    const mode_t mode = opened.st_mode;
    const std::pair<mode_t, QFileDevice::Permission> kBits[] = {
        {S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner}, {S_IXUSR, QFileDevice::ExeOwner},
        {S_IRGRP, QFileDevice::ReadGroup}, {S_IWGRP, QFileDevice::WriteGroup}, {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}, {S_IXOTH, QFileDevice::ExeOther},
    };
    for (const auto &[bit, permission] : kBits) {
        if (mode & bit)
            result.permissions |= permission;
    }
    // The file may have grown since it was looked at: read no more than the limit allows.
    QByteArray bytes(std::min<qint64>(opened.st_size, maxSize) + 1, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total > maxSize)
                break;
            bytes.resize(std::min<qint64>(total * 2, maxSize + 1));
        }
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

namespace {

// A file written beside its target and not yet in its place.
struct PendingFile
{
    QByteArray target;    // the file it replaces, links resolved
    QByteArray temporary; // empty once it has taken its place or is gone
    QByteArray previous;  // a second name for the file it replaced, to put it back
    bool existed = false;
};

// A free name beside `target` for a file of ours; removeLeftoverSaves knows it by its form.
// Made by `make`, which fails with EEXIST when the name is taken.
template<typename Make>
QByteArray freeSavingName(const QByteArray &target, Make make)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = target + kSavingInfix.toByteArray() + randomSuffix();
        if (make(name))
            return name;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

// Writes `contents` to a new file beside the target, on the disk; empty or the system's reason.
QString writePending(const QByteArray &path, QByteArrayView contents, PendingFile &pending)
{
    // A link is followed, so that the file it names is replaced and the link stays a link.
    pending.target = path;
    if (char *resolved = ::realpath(path.constData(), nullptr)) {
        pending.target = resolved;
        std::free(resolved);
    }
    struct stat existing{};
    pending.existed = ::stat(pending.target.constData(), &existing) == 0;

    int descriptor = -1;
    pending.temporary = freeSavingName(pending.target, [&](const QByteArray &name) {
        descriptor = createExclusive(name, 0666); // the user's umask applies, as to any new file
        return descriptor >= 0;
    });
    if (descriptor < 0)
        return systemReason(errno);

    auto fail = [&](int error) {
        ::close(descriptor);
        ::unlink(pending.temporary.constData());
        pending.temporary.clear();
        return systemReason(error);
    };
    if (pending.existed && S_ISREG(existing.st_mode))
        ::fchmod(descriptor, existing.st_mode & 07777);
    if (!writeAll(descriptor, contents))
        return fail(errno);
    if (::fsync(descriptor) != 0)
        return fail(errno);
    if (::close(descriptor) != 0) {
        const int error = errno;
        ::unlink(pending.temporary.constData());
        pending.temporary.clear();
        return systemReason(error);
    }
    return {};
}

// Copies the file at `source` to the new file `destination`; false with errno set when it cannot.
bool copyInto(const QByteArray &source, int destination)
{
    const int input = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    bool copied = input >= 0;
    char buffer[65536];
    while (copied) {
        const ssize_t count = ::read(input, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            copied = count == 0;
            break;
        }
        copied = writeAll(destination, QByteArrayView(buffer, count));
    }
    const int error = errno;
    if (input >= 0)
        ::close(input);
    errno = error;
    return copied;
}

// A second name for the file about to be replaced: a hard link, or a copy where the file system
// has none. False with errno set when neither can be made.
bool keepPrevious(PendingFile &pending)
{
    pending.previous = freeSavingName(pending.target, [&](const QByteArray &name) {
        return ::link(pending.target.constData(), name.constData()) == 0;
    });
    if (!pending.previous.isEmpty())
        return true;
    int descriptor = -1;
    pending.previous = freeSavingName(pending.target, [&](const QByteArray &name) {
        descriptor = createExclusive(name, 0600);
        return descriptor >= 0;
    });
    if (descriptor < 0)
        return false;
    bool copied = copyInto(pending.target, descriptor);
    const int error = errno;
    copied = ::close(descriptor) == 0 && copied;
    if (!copied) {
        ::unlink(pending.previous.constData());
        pending.previous.clear();
        errno = error;
    }
    return copied;
}

} // namespace

QString replaceAtomically(const QByteArray &path, QByteArrayView contents)
{
    PendingFile pending;
    if (const QString why = writePending(path, contents, pending); !why.isEmpty())
        return why;
    if (::rename(pending.temporary.constData(), pending.target.constData()) != 0) {
        const int error = errno;
        ::unlink(pending.temporary.constData());
        return systemReason(error);
    }
    return {};
}

QString replaceTogether(const QList<Replacement> &replacements, qsizetype *failedIndex)
{
    std::vector<PendingFile> pending(std::size_t(replacements.size()));
    auto discard = [&] {
        for (PendingFile &file : pending) {
            if (!file.temporary.isEmpty())
                ::unlink(file.temporary.constData());
            if (!file.previous.isEmpty())
                ::unlink(file.previous.constData());
        }
    };
    auto failure = [&](qsizetype index, const QString &why) {
        if (failedIndex)
            *failedIndex = index;
        return why;
    };

    for (qsizetype i = 0; i < replacements.size(); ++i) {
        if (const QString why = writePending(replacements[i].path, replacements[i].contents, pending[std::size_t(i)]);
            !why.isEmpty()) {
            discard();
            return failure(i, why);
        }
    }
    for (qsizetype i = 0; i < replacements.size(); ++i) {
        PendingFile &file = pending[std::size_t(i)];
        const bool last = i == replacements.size() - 1;
        int error = 0;
        // Only a file that a later one could still undo needs a way back.
        if (!last && file.existed && !keepPrevious(file))
            error = errno;
        if (error == 0 && ::rename(file.temporary.constData(), file.target.constData()) != 0)
            error = errno;
        if (error == 0) {
            file.temporary.clear();
            continue;
        }
        QString why = systemReason(error);
        for (qsizetype j = i - 1; j >= 0; --j) {
            PendingFile &done = pending[std::size_t(j)];
            const bool restored = done.existed ? ::rename(done.previous.constData(), done.target.constData()) == 0
                                               : ::unlink(done.target.constData()) == 0;
            if (restored) {
                done.previous.clear();
            } else if (done.existed) {
                why += QStringLiteral("; %1 could not be put back (%2): its earlier contents are in %3")
                           .arg(shown(done.target), systemReason(errno), shown(done.previous));
                done.previous.clear(); // kept for the user
            }
        }
        discard();
        return failure(i, why);
    }
    discard(); // the earlier versions, now that every file is in place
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
        bool copied = copyInto(path, destination);
        const int copyError = errno;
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
