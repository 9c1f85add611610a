// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "line_format.h"
#include "serial_error.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

// The serial port as the monitor drives it: a port number, a line format, open and close, bytes
// out, bytes in, and notifications when bytes arrive or the open port fails.
//
// The notifications are emitted on the thread that owns the component, from the event loop and
// one at a time, never from inside a call on the component, so a handler never runs inside another
// handler.
class SerialComponent : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The port number the next open uses. A number below 1 is refused (8002).
    virtual SerialError setPortNumber(int port) = 0;
    virtual int portNumber() const = 0;

    // Applied at once to an open port, else kept for the next open. A format the open device
    // refuses is an error, and the line keeps the format it had.
    virtual SerialError setLineFormat(const LineFormat &format) = 0;

    // Opening a port that does not exist or is taken returns the error; opening an open port
    // returns 8005. Closing a closed port does nothing.
    virtual bool isOpen() const = 0;
    virtual SerialError open() = 0;
    virtual void close() = 0;

    // True when the port number has come to name another device than the open one (a link beside
    // the settings file was re-pointed, removed or put back): the open port is then the wrong one.
    virtual bool portNumberMoved() const = 0;

    // The device the open port was opened by, for telling it apart in a list of ports; empty when
    // the port is closed or the component cannot say.
    virtual QString openDevice() const { return {}; }

    // Holds the DTR and RTS modem lines on or off. A device without modem lines (a pseudo-terminal)
    // ignores them.
    virtual void setModemLines(bool dataTerminalReady, bool requestToSend) = 0;

    // The bytes go out on the line in order. Refused when the port is closed (8018), and when the
    // device has not taken what waits already (8022): a device that never reads must not make the
    // output grow without bound.
    virtual SerialError write(QByteArrayView data) = 0;

    // Everything that waits to be read; empty when nothing does. The view stays valid until the
    // next read(), whatever else is called meanwhile (a line handler writes commands while the link
    // still walks the characters it read).
    virtual QByteArrayView read() = 0;
    virtual qsizetype bytesAvailable() const = 0;

Q_SIGNALS:
    // Characters wait to be read.
    void readyRead();
    // The open port failed (a read or write error, the device gone) and has been closed.
    void failed(const SerialError &error);
};
