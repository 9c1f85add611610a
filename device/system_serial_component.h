// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "serial_component.h"

#include <QString>

#include <memory>
#include <optional>

// What the serial components on this system's real ports share, whichever API drives the port:
// the port number the next open takes, the line format and the modem lines that are kept while
// the port is closed and applied when it opens, the bound on output a device has not taken, and
// a failure of the open port reported once, from the event loop.
class SystemSerialComponent : public SerialComponent
{
    Q_OBJECT

public:
    // Bytes waiting for a device that does not read, beyond which further writes are dropped.
    static constexpr qsizetype kMaxPendingOutput = 64 * 1024;

    using SerialComponent::SerialComponent;

    SerialError setPortNumber(int port) final;
    int portNumber() const final { return m_portNumber; }
    SerialError setLineFormat(const LineFormat &format) final;
    void setModemLines(bool dataTerminalReady, bool requestToSend) final;

protected:
    const LineFormat &lineFormat() const { return m_format; }
    // Empty for a line nobody asked about: it is left as the system set it.
    std::optional<bool> dataTerminalReady() const { return m_dataTerminalReady; }
    std::optional<bool> requestToSend() const { return m_requestToSend; }

    // Put lineFormat() and the modem lines on the open port.
    virtual SerialError applyLineFormat() = 0;
    virtual void applyModemLines() = 0;

    // The open port failed: it is closed and failed() emitted from the event loop, outside the
    // notification that brought the error, and only once however often the system repeats it.
    void failOpenPort(SerialError error);
    bool failurePending() const { return m_failurePending; }
    // The caller closed the port: a failure nobody saw yet no longer matters.
    void dropPendingFailure() { m_failurePending = false; }

private:
    void finishFailure();

    int m_portNumber = 1;
    LineFormat m_format;
    std::optional<bool> m_dataTerminalReady;
    std::optional<bool> m_requestToSend;
    bool m_failurePending = false;
    SerialError m_pendingFailure;
};

// The serial component on this system's real ports: QSerialPort where Qt SerialPort is built,
// the Win32 communications API on Windows. The port number is resolved relative to portFolder,
// the folder of the settings file, where the system lets a port number be given by a link.
std::unique_ptr<SerialComponent> makeSystemSerialComponent(const QString &portFolder);
