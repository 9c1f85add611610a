// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// A serial device opened the plain POSIX way in raw mode, as a monitor would: waits for bytes with
// poll() up to a deadline instead of sleeping, and notices when the other end goes away.
class RawTerminal
{
public:
    explicit RawTerminal(const QString &path);
    ~RawTerminal();
    RawTerminal(const RawTerminal &) = delete;
    RawTerminal &operator=(const RawTerminal &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    const QString &errorString() const { return m_error; }

    bool write(QByteArrayView bytes);
    // Writes as much as the device takes without waiting; how much that was.
    qint64 writeWhatFits(QByteArrayView bytes);

    // The next line without its carriage return, or nothing when none is complete in time.
    std::optional<QByteArray> readLine(std::chrono::milliseconds timeout);
    // Up to count lines; fewer when the time runs out.
    QList<QByteArray> readLines(int count, std::chrono::milliseconds timeout);
    // Everything that arrives until nothing more has come for `quiet`.
    QByteArray readUntilQuiet(std::chrono::milliseconds quiet);

    bool waitForHangUp(std::chrono::milliseconds timeout);

private:
    // Waits up to timeout for bytes and appends whatever is there to the buffer.
    void fill(std::chrono::milliseconds timeout);

    int m_fd = -1;
    QString m_error;
    QByteArray m_buffer;
    bool m_hungUp = false;
};
