// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "line_assembler.h"
#include "line_format.h"
#include "serial_error.h"

#include <QByteArrayView>
#include <QObject>

class SerialComponent;

// Receives what the link reads: each complete line, in the order the carriage returns arrived,
// and the failures of an open port.
class LineConsumer
{
public:
    virtual ~LineConsumer() = default;
    // A complete line, never empty; the view is valid for the call only.
    virtual void handleLine(QByteArrayView line) = 0;
    // A line too long to keep was discarded up to its carriage return.
    virtual void handleOverlongLine() = 0;
    // The open port failed (the device went away, say); the component has closed it.
    virtual void handlePortFailure(const SerialError &error) = 0;
    // The lines of one read of the port come between these two calls: they arrived together, and
    // a consumer may take the time once for all of them rather than for every line of a flood.
    virtual void readStarted() {}
    virtual void readFinished() {}
};

// Brings the port up and moves text through it: configures and opens the port, writes commands,
// and turns received characters into lines for its consumer.
class SerialLink : public QObject
{
    Q_OBJECT

public:
    explicit SerialLink(SerialComponent &component, QObject *parent = nullptr);

    // Who gets the lines and failures. Set once the consumer exists; until then, and with none,
    // what arrives is read and dropped.
    void setConsumer(LineConsumer *consumer) { m_consumer = consumer; }

    // The port number and line format the next open uses. The port number is checked at once; the
    // line format of an open port is applied at once.
    SerialError usePort(int portNumber, const LineFormat &format);

    // Opens the port unless it is open on the right device, holds the modem lines off and sends
    // the identify query. A port whose number has come to name another device since it was opened
    // is closed and the right device opened.
    SerialError openAndIdentify();

    // Writes a command that already ends in its carriage return. A closed port drops it quietly: a
    // RESET click or a sampling step before the instrument is reachable is not an error. A command
    // the port refuses (a device that does not read) is dropped, and outputRefused tells why.
    SerialError sendCommand(QByteArrayView command);

    bool isOpen() const;
    // The device the open port reaches; empty when it is closed.
    QString openDevice() const;
    void close();

Q_SIGNALS:
    void outputRefused(const SerialError &error);

private:
    void readWaiting();
    void forwardFailure(const SerialError &error);

    SerialComponent &m_component;
    LineConsumer *m_consumer = nullptr;
    LineAssembler m_assembler;
};
