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
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), QDir::toNativeSeparators(m_path),
                                           systemMessage(systemError));
}

QString RecordFile::open(const QString &folder, const QString &fileName)
{
    close();
    m_path = QDir(folder).filePath(fileName);
    // Whatever stops the folder from being made also stops the open below, which says why.
    QDir().mkpath(folder);

#ifdef Q_OS_WIN
    // No FILE_SHARE_DELETE: the open day file cannot be removed under the recorder.
    const HANDLE handle = CreateFileW(nativePath(m_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failure("Cannot open", lastSystemError());
    m_handle = reinterpret_cast<NativeHandle>(handle);
#else
    const QByteArray encodedPath = QFile::encodeName(m_path);
    int fd = -1;
    do {
        fd = ::open(encodedPath.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failure("Cannot open", errno);
    m_handle = fd;
#endif

    int systemError = 0;
    const qint64 bytes = size(&systemError);
    QByteArrayView lead;
    if (bytes == 0) {
        lead = RecordRowFormat::kHeader;
    } else if (bytes > 0) {
        char last = 0;
        if (readAt(bytes - 1, &last, 1, &systemError) != 1) {
            close();
            return failure("Cannot read", systemError);
        }
        if (last != '\n') {
            const int parity = quotesParity(bytes, &systemError);
            if (parity < 0) {
                close();
                return failure("Cannot read", systemError);
            }
            // Rows are whole records, so an odd count of quotes means the cut fell inside a
            // quoted field: without closing it, the next rows would read as part of that field.
            lead = parity == 1 ? QByteArrayView("\"\n") : QByteArrayView("\n");
        }
    } else {
        close();
        return failure("Cannot read", systemError);
    }

    if (!lead.isEmpty()) {
        QString error;
        if (write(lead, &error) != lead.size()) {
            close();
            return error;
        }
    }
    return {};
}

qint64 RecordFile::write(QByteArrayView bytes, QString *error)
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
    if (::stat(QFile::encodeName(m_path).constData(), &atPath) != 0 || ::fstat(int(m_handle), &open) != 0)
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
#if defined(Q_OS_DARWIN)
    const int result = ::fsync(int(handle));
#else
    // The size is part of what fdatasync writes, so appended rows are found after a power cut.
    const int result = ::fdatasync(int(handle));
#endif
    if (result != 0)
        error = systemMessage(errno);
    ::close(int(handle));
#endif
    return error.isEmpty() ? error : QStringLiteral("Cannot force the record to disk: %1").arg(error);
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

int RecordFile::quotesParity(qint64 size, int *systemError) const
{
    QByteArray chunk(kScanChunkBytes, Qt::Uninitialized);
    int parity = 0;
    for (qint64 offset = 0; offset < size;) {
        const qint64 done = readAt(offset, chunk.data(), qMin(kScanChunkBytes, size - offset), systemError);
        if (done < 0)
            return -1;
        if (done == 0)
            break; // shorter than it was a moment ago: count what there is
        parity ^= int(QByteArrayView(chunk.constData(), done).count('"') & 1);
        offset += done;
    }
    return parity;
}
