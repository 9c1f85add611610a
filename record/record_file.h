// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

// One day file opened for appending, on the operating system's own calls: the record needs a
// write that hands a whole batch over at once, a way to take back the part of a row that a failed
// write left, a way to tell that the path no longer names the open file, and a second handle that
// another thread can force to disk. Everything specific to a platform lives in this class.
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

    // Opens `fileName` in `folder` for appending, creating both when missing. A link or anything
    // but a regular file at that name is refused, so rows never land outside the folder. A new or
    // empty file gets the header line; a file whose last row was cut (a crash, a power loss) is
    // cut back to its last whole row, since other readers would take the rest for a short row.
    // Empty on success, otherwise the reason.
    QString open(const QString &folder, const QString &fileName);
    bool isOpen() const { return m_handle != kNoHandle; }
    const QString &path() const { return m_path; }
    // True when the last open() made the file, rather than finding it.
    bool wasCreated() const { return m_created; }

    // Appends `bytes` with one call (a second only when the system took part of them and the rest
    // fails or fits). A file found shorter than this writer left it (emptied in place by a log
    // rotation) is mended first as open() mends it. Returns how many bytes were written; when
    // short, `error` tells why.
    qint64 write(QByteArrayView bytes, QString *error);
    // After a write that fell short: cuts the file back to the first `keep` bytes of that write,
    // so that what stays ends on a whole row. Empty on success, otherwise the reason.
    QString cutBackLastWrite(qint64 keep);

    // False when the path no longer names the open file: it was removed or replaced, or its
    // folder was.
    bool stillAtPath() const;

    // A second handle on the open file, for syncAndClose() on another thread; kNoHandle when the
    // system refuses one.
    NativeHandle duplicateHandle() const;
    // Gives the handle up to the caller (who syncs and closes it); the file is closed here.
    NativeHandle release();
    void close();

    // Forces everything written through `handle` to disk and closes it; for a folder, its list of
    // names. Empty on success, otherwise the reason. Safe on any thread.
    static QString syncAndClose(NativeHandle handle);
    // A handle on `folder` for syncAndClose(), so that a file made in it keeps its name after a
    // power loss; kNoHandle where the system offers none or has no need of it.
    static NativeHandle folderHandle(const QString &folder);

private:
    QString failure(const char *what, int systemError) const;
    QString failure(const char *what, const QString &why) const;
    QString openHandle();
    QString mendEnd(qint64 size);
    qint64 writeAll(QByteArrayView bytes, QString *error);
    qint64 size(int *systemError) const;
    qint64 readAt(qint64 offset, char *into, qint64 count, int *systemError) const;
    qint64 lastRowEnd(qint64 size, int *systemError) const;
    bool truncateTo(qint64 size, int *systemError);

    NativeHandle m_handle = kNoHandle;
    QString m_path;
    bool m_created = false;
    // Where this writer's last write ended, and where it began.
    qint64 m_end = 0;
    qint64 m_lastWriteStart = 0;
};
