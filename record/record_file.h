// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

// One day file opened for appending, on the operating system's own calls: the record needs a
// write that hands a whole batch over at once, a way to tell that the path no longer names the
// open file, and a second handle that another thread can force to disk. Everything specific to a
// platform lives in this class.
class RecordFile
{
public:
    // A file descriptor on POSIX systems, a HANDLE on Windows.
    using NativeHandle = std::intptr_t;
    static constexpr NativeHandle kNoHandle = -1;

    RecordFile() = default;
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;
    ~RecordFile();

    // Opens `fileName` in `folder` for appending, creating both when missing. A new or empty file
    // gets the header line; a file whose last line was cut (a crash or a power loss) gets a line
    // end first, closing a quoted field it left open, so the next row starts on a fresh line.
    // Empty on success, otherwise the reason.
    QString open(const QString &folder, const QString &fileName);
    bool isOpen() const { return m_handle != kNoHandle; }
    const QString &path() const { return m_path; }

    // Appends `bytes` with one call (a second only when the system took part of them and the rest
    // fails or fits). Returns how many bytes were written; when short, `error` tells why.
    qint64 write(QByteArrayView bytes, QString *error);

    // False when the path no longer names the open file: it was removed or replaced, or its
    // folder was.
    bool stillAtPath() const;

    // A second handle on the open file, for syncAndClose() on another thread; kNoHandle when the
    // system refuses one.
    NativeHandle duplicateHandle() const;
    // Gives the handle up to the caller (who syncs and closes it); the file is closed here.
    NativeHandle release();
    void close();

    // Forces everything written through `handle` to disk and closes it. Empty on success,
    // otherwise the reason. Safe on any thread.
    static QString syncAndClose(NativeHandle handle);

private:
    QString failure(const char *what, int systemError) const;
    qint64 size(int *systemError) const;
    qint64 readAt(qint64 offset, char *into, qint64 count, int *systemError) const;
    int quotesParity(qint64 size, int *systemError) const;

    NativeHandle m_handle = kNoHandle;
    QString m_path;
};
