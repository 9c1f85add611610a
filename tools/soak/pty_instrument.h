// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>

#include <termios.h>

// The instrument's end of a pseudo-terminal pair, raw and non-blocking; the monitor opens the other
// end as its serial device. The plain calls never wait, so a test can drive the monitor's event
// loop in between; the ones with a timeout wait with poll(), for a writer in a process of its own.
class PtyInstrument
{
public:
    PtyInstrument();
    ~PtyInstrument();
    PtyInstrument(const PtyInstrument &) = delete;
    PtyInstrument &operator=(const PtyInstrument &) = delete;

    bool isValid() const { return m_master >= 0; }
    const QString &errorString() const { return m_error; }
    // The device the monitor opens.
    const QString &device() const { return m_device; }

    // Writes what the terminal takes now; gives the number of bytes written (0 when it is full or
    // nobody has the device open), or -1 when the terminal has failed.
    qsizetype send(QByteArrayView bytes);
    // Writes all of it, waiting for room up to `timeout`; false when the time ran out first.
    bool sendAll(QByteArrayView bytes, std::chrono::milliseconds timeout);

    // Everything the monitor has written since the last take; received() leaves it there.
    const QByteArray &received();
    QByteArray take();
    // Waits up to `timeout` until what the monitor wrote holds `text`, and takes everything up to
    // and including it; false when the time ran out first.
    bool waitFor(QByteArrayView text, std::chrono::milliseconds timeout);

    // The line as the monitor set it up: the settings of its end, reached through this one.
    termios lineMode() const;

    // The cable is pulled: the monitor's reads fail from now on.
    void close();

private:
    void readAvailable();

    int m_master = -1;
    QString m_device;
    QString m_error;
    QByteArray m_received;
};
