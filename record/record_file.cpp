// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "record_file.h"

#include "record_row_format.h"

#include <QDir>
#include <QFile>

#include <system_error>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 kScanChunkBytes = 64 * 1024;

QString systemMessage(int systemError)
{
#ifdef Q_OS_WIN
    return QString::fromStdString(std::system_category().message(systemError));
#else
    return QString::fromLocal8Bit(std::generic_category().message(systemError));
#endif
}

#ifdef Q_OS_WIN
int lastSystemError()
{
    return int(GetLastError());
}

HANDLE toHandle(RecordFile::NativeHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}
#endif

} // namespace

RecordFile::~RecordFile()
{
    close();
}

QString RecordFile::failure(const char *what, int systemError) const
{
    return failure(what, systemMessage(systemError));
}

QString RecordFile::failure(const char *what, const QString &why) const
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), QDir::toNativeSeparators(m_path), why);
}

QString RecordFile::open(const QString &folder, const QString &fileName)
{
    close();
    m_path = QDir(folder).filePath(fileName);
    m_created = false;
    // Whatever stops the folder from being made also stops the open below, which says why.
    QDir().mkpath(folder);

    QString error = openHandle();
    if (error.isEmpty()) {
        int systemError = 0;
        const qint64 bytes = size(&systemError);
        error = bytes < 0 ? failure("Cannot read", systemError) : mendEnd(bytes);
    }
    if (!error.isEmpty())
        close();
    return error;
}

QString RecordFile::openHandle()
{
    const QString notRegular = QStringLiteral("it is not a regular file");
    const QString link = QStringLiteral("it is a symbolic link, which the record does not follow");
    // An existing file is opened as it is; a missing one is made exclusively, so that of two
    // writers making it at once one alone finds it new and writes the header.
#ifdef Q_OS_WIN
    const std::wstring path = nativePath(m_path);
    const auto openWith = [&path](DWORD disposition) {
        // No FILE_SHARE_DELETE: the open day file cannot be removed under the recorder. A
        // reparse point is opened itself, not followed, so that it can be refused below.
        return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 3; ++attempt) {
        handle = openWith(OPEN_EXISTING);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND)
            break;
        handle = openWith(CREATE_NEW);
        if (handle != INVALID_HANDLE_VALUE) {
            m_created = true;
            break;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (handle == INVALID_HANDLE_VALUE)
        return failure("Cannot open", lastSystemError());
    m_handle = reinterpret_cast<NativeHandle>(handle);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information))
        return failure("Cannot open", lastSystemError());
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return failure("Cannot open", link);
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(handle) != FILE_TYPE_DISK)
        return failure("Cannot open", notRegular);
#else
    const QByteArray encodedPath = QFile::encodeName(m_path);
    // No link is followed, and opening a named pipe or a device does not wait: both are refused
    // below, so that no row goes anywhere but into a file in the folder.
    constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const auto openWith = [&encodedPath](int flags) {
        int fd = -1;
        do {
            fd = ::open(encodedPath.constData(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    int fd = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = openWith(kFlags);
        if (fd >= 0 || errno != ENOENT)
            break;
        fd = openWith(kFlags | O_CREAT | O_EXCL);
        if (fd >= 0) {
            m_created = true;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int openError = errno;
        struct stat atPath{};
        if (openError == ELOOP && ::lstat(encodedPath.constData(), &atPath) == 0 && S_ISLNK(atPath.st_mode))
            return failure("Cannot open", link);
        return failure("Cannot open", openError);
    }
    m_handle = fd;
    struct stat opened{};
    if (::fstat(fd, &opened) != 0)
        return failure("Cannot open", errno);
    if (!S_ISREG(opened.st_mode))
        return failure("Cannot open", notRegular);
    // A regular file never waits anyway; the flag goes so that the handle is the ordinary kind.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return {};
}

QString RecordFile::mendEnd(qint64 bytes)
{
    int systemError = 0;
    if (bytes > 0) {
        char last = 0;
        if (readAt(bytes - 1, &last, 1, &systemError) != 1)
            return failure("Cannot read", systemError);
        if (last != '\n') {
            const qint64 whole = lastRowEnd(bytes, &systemError);
            if (whole < 0)
                return failure("Cannot read", systemError);
            if (!truncateTo(whole, &systemError))
                return failure("Cannot cut back", systemError);
            bytes = whole;
        }
    }
    m_end = bytes;
    m_lastWriteStart = bytes;
    if (bytes > 0)
        return {};
    QString error;
    const QByteArrayView header(RecordRowFormat::kHeader);
    const qint64 written = writeAll(header, &error);
    if (written != header.size()) {
        // A header cut short would be taken for the first row.
        if (written > 0)
            truncateTo(0, &systemError);
        return error;
    }
    m_end = written;
    return {};
}

qint64 RecordFile::write(QByteArrayView bytes, QString *error)
{
    int systemError = 0;
    qint64 start = size(&systemError);
    if (start < 0) {
        if (error)
            *error = failure("Cannot read", systemError);
        return 0;
    }
    if (start < m_end) {
        // Emptied or cut under the writer (a log rotation that copies, then truncates): mended as
        // on opening, so the rows go on under a header and on a line of their own.
        const QString mendError = mendEnd(start);
        if (!mendError.isEmpty()) {
            if (error)
                *error = mendError;
            return 0;
        }
        start = m_end;
    }
    m_lastWriteStart = start;
    const qint64 written = writeAll(bytes, error);
    m_end = start + written;
    return written;
}

QString RecordFile::cutBackLastWrite(qint64 keep)
{
    int systemError = 0;
    if (!truncateTo(m_lastWriteStart + keep, &systemError))
        return failure("Cannot cut back", systemError);
    m_end = m_lastWriteStart + keep;
    return {};
}

qint64 RecordFile::writeAll(QByteArrayView bytes, QString *error)
{
    qint64 written = 0;
    while (written < bytes.size()) {
#ifdef Q_OS_WIN
        // Both offsets all ones: write at the end of the file, whatever else appended meanwhile.
        OVERLAPPED atEnd{};
        atEnd.Offset = 0xFFFFFFFF;
        atEnd.OffsetHigh = 0xFFFFFFFF;
        const DWORD chunk = DWORD(qMin<qint64>(bytes.size() - written, 0x40000000));
        DWORD done = 0;
        if (!WriteFile(toHandle(m_handle), bytes.data() + written, chunk, &done, &atEnd)) {
            if (error)
                *error = failure("Cannot write", lastSystemError());
            break;
        }
        written += done;
#else
        const ssize_t done = ::write(int(m_handle), bytes.data() + written, size_t(bytes.size() - written));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = failure("Cannot write", errno);
            break;
        }
        if (done == 0) { // no progress and no reason: do not spin
            if (error)
                *error = failure("Cannot write", EIO);
            break;
        }
        written += done;
#endif
    }
    return written;
}

bool RecordFile::stillAtPath() const
{
    if (!isOpen())
        return false;
#ifdef Q_OS_WIN
    // The handle is open without delete sharing, so the file cannot go; only its absence counts.
    return GetFileAttributesW(nativePath(m_path).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat atPath{};
    struct stat open{};
    // A link put in the file's place is not the file, even when it points to it.
    if (::lstat(QFile::encodeName(m_path).constData(), &atPath) != 0 || ::fstat(int(m_handle), &open) != 0)
        return false;
    return atPath.st_dev == open.st_dev && atPath.st_ino == open.st_ino;
#endif
}

RecordFile::NativeHandle RecordFile::duplicateHandle() const
{
    if (!isOpen())
        return kNoHandle;
#ifdef Q_OS_WIN
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), toHandle(m_handle), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return kNoHandle;
    return reinterpret_cast<NativeHandle>(copy);
#else
    const int copy = ::fcntl(int(m_handle), F_DUPFD_CLOEXEC, 0);
    return copy < 0 ? kNoHandle : copy;
#endif
}

RecordFile::NativeHandle RecordFile::release()
{
    const NativeHandle handle = m_handle;
    m_handle = kNoHandle;
    return handle;
}

void RecordFile::close()
{
    const NativeHandle handle = release();
    if (handle == kNoHandle)
        return;
#ifdef Q_OS_WIN
    CloseHandle(toHandle(handle));
#else
    ::close(int(handle));
#endif
}

QString RecordFile::syncAndClose(NativeHandle handle)
{
    if (handle == kNoHandle)
        return {};
    QString error;
#ifdef Q_OS_WIN
    if (!FlushFileBuffers(toHandle(handle)))
        error = systemMessage(lastSystemError());
    CloseHandle(toHandle(handle));
#else
    // The size is part of what fdatasync writes, so appended rows are found after a power cut. A
    // folder's names are not data to every file system, so a folder gets the whole fsync.
#if defined(Q_OS_DARWIN)
    const int result = ::fsync(int(handle));
#else
    struct stat status{};
    const bool folder = ::fstat(int(handle), &status) == 0 && S_ISDIR(status.st_mode);
    const int result = folder ? ::fsync(int(handle)) : ::fdatasync(int(handle));
#endif
    if (result != 0)
        error = systemMessage(errno);
    ::close(int(handle));
#endif
    return error.isEmpty() ? error : QStringLiteral("Cannot force the record to disk: %1").arg(error);
}

RecordFile::NativeHandle RecordFile::folderHandle(const QString &folder)
{
#ifdef Q_OS_WIN
    // NTFS journals a new name with the file's metadata; there is no folder to flush.
    Q_UNUSED(folder);
    return kNoHandle;
#else
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoHandle : fd;
#endif
}

qint64 RecordFile::size(int *systemError) const
{
#ifdef Q_OS_WIN
    LARGE_INTEGER bytes{};
    if (!GetFileSizeEx(toHandle(m_handle), &bytes)) {
        *systemError = lastSystemError();
        return -1;
    }
    return bytes.QuadPart;
#else
    struct stat status{};
    if (::fstat(int(m_handle), &status) != 0) {
        *systemError = errno;
        return -1;
    }
    return status.st_size;
#endif
}

qint64 RecordFile::readAt(qint64 offset, char *into, qint64 count, int *systemError) const
{
#ifdef Q_OS_WIN
    OVERLAPPED at{};
    at.Offset = DWORD(offset & 0xFFFFFFFF);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD done = 0;
    if (!ReadFile(toHandle(m_handle), into, DWORD(count), &done, &at)) {
        *systemError = lastSystemError();
        return -1;
    }
    return done;
#else
    ssize_t done = -1;
    do {
        done = ::pread(int(m_handle), into, size_t(count), off_t(offset));
    } while (done < 0 && errno == EINTR);
    if (done < 0)
        *systemError = errno;
    return done;
#endif
}

qint64 RecordFile::lastRowEnd(qint64 size, int *systemError) const
{
    // Rows are whole records: a line end counts only outside quotes, since a label may hold one.
    QByteArray chunk(kScanChunkBytes, Qt::Uninitialized);
    bool quoted = false;
    qint64 rowEnd = 0;
    for (qint64 offset = 0; offset < size;) {
        const qint64 done = readAt(offset, chunk.data(), qMin(kScanChunkBytes, size - offset), systemError);
        if (done < 0)
            return -1;
        if (done == 0)
            break; // shorter than it was a moment ago: what there is counts
        for (qint64 at = 0; at < done; ++at) {
            const char character = chunk.at(at);
            if (character == '"')
                quoted = !quoted;
            else if (character == '\n' && !quoted)
                rowEnd = offset + at + 1;
        }
        offset += done;
    }
    return rowEnd;
}

bool RecordFile::truncateTo(qint64 size, int *systemError)
{
#ifdef Q_OS_WIN
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    if (!SetFileInformationByHandle(toHandle(m_handle), FileEndOfFileInfo, &end, sizeof end)) {
        *systemError = lastSystemError();
        return false;
    }
    return true;
#else
    int result = -1;
    do {
        result = ::ftruncate(int(m_handle), off_t(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        *systemError = errno;
    return result == 0;
#endif
}
