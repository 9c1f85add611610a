// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "device/serial_component.h"

#include <QByteArray>
#include <QList>

#include <optional>

// A scriptable serial component: records what is written, refuses ports or opens with a chosen
// error, and delivers injected characters and failures through its signals as the real one does.
class FakeSerialComponent final : public SerialComponent
{
public:
    using SerialComponent::SerialComponent;

    // --- Script ---
    // Port numbers that setPortNumber refuses, and the error an open gives.
    QList<int> refusedPorts;
    SerialError openError;
    // The error the next writes give (a device that does not read, say).
    SerialError writeError;
    // Whether the port number has come to name another device than the open one.
    bool moved = false;

    // Puts characters in the receive buffer and notifies, as arriving bytes would.
    void inject(QByteArrayView chars)
    {
        m_inBuffer.append(chars);
        Q_EMIT readyRead();
    }
    // The open port fails as a pulled-out adapter would: it is closed and the error notified.
    void fail(int number, const QString &detail = QStringLiteral("device gone"))
    {
        m_open = false;
        Q_EMIT failed(SerialError{number, detail});
    }

    // --- Record ---
    QByteArray written; // everything written, in order
    std::optional<LineFormat> format;
    std::optional<bool> dataTerminalReady;
    std::optional<bool> requestToSend;
    int openCount = 0;
    int closeCount = 0;
    int reads = 0;

    QByteArray takeWritten() { return std::exchange(written, {}); }

    // --- SerialComponent ---
    SerialError setPortNumber(int port) override
    {
        if (port < 1 || refusedPorts.contains(port))
            return {SerialError::InvalidPortNumber, QStringLiteral("refused port %1").arg(port)};
        m_port = port;
        return {};
    }
    int portNumber() const override { return m_port; }
    SerialError setLineFormat(const LineFormat &value) override
    {
        format = value;
        return {};
    }
    bool isOpen() const override { return m_open; }
    SerialError open() override
    {
        if (m_open)
            return {SerialError::PortAlreadyOpen, {}};
        if (openError)
            return openError;
        m_open = true;
        moved = false;
        ++openCount;
        return {};
    }
    void close() override
    {
        if (!m_open)
            return;
        m_open = false;
        ++closeCount;
        m_inBuffer.clear();
    }
    bool portNumberMoved() const override { return m_open && moved; }
    void setModemLines(bool dtr, bool rts) override
    {
        dataTerminalReady = dtr;
        requestToSend = rts;
    }
    SerialError write(QByteArrayView data) override
    {
        if (!m_open)
            return {SerialError::PortNotOpen, {}};
        if (writeError)
            return writeError;
        written.append(data);
        return {};
    }
    QByteArrayView read() override
    {
        ++reads;
        m_lastRead = std::exchange(m_inBuffer, {});
        return m_lastRead;
    }
    qsizetype bytesAvailable() const override { return m_inBuffer.size(); }

private:
    int m_port = 1;
    bool m_open = false;
    QByteArray m_inBuffer;
    QByteArray m_lastRead;
};
