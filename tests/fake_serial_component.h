#pragma once

#include "device/serial_component.h"

#include <QByteArray>
#include <QList>

// A scriptable serial component: records what is written, refuses ports or opens with a chosen
// error, and delivers injected characters through OnComm exactly as the real one does.
class FakeSerialComponent final : public SerialComponent
{
public:
    using SerialComponent::SerialComponent;

    // --- Script ---
    // Port numbers that the CommPort write refuses, and the error an open gives.
    QList<int> refusedPorts;
    SerialError openError;
    // The error a Settings write gives (the string is recorded all the same).
    SerialError settingsError;

    // Puts characters in the receive buffer and notifies, as arriving bytes would.
    void inject(QByteArrayView chars)
    {
        m_inBuffer.append(chars);
        notify(CommEventReceive);
    }
    // Notifies an event of another kind (a line-state change, say) without characters.
    void notify(int event)
    {
        m_event = event;
        Q_EMIT OnComm();
    }
    // The open port fails as a pulled-out adapter would: it is closed and an error is notified.
    void fail(int number, const QString &detail = QStringLiteral("device gone"))
    {
        m_open = false;
        m_lastError = {number, detail};
        notify(CommEventError);
    }

    // --- Record ---
    QByteArray written;          // everything written to Output, in order
    QByteArray settings;         // the last Settings string
    int handshaking = -1;
    bool dtr = true;
    bool rts = true;
    int rThreshold = 0;
    int inputLen = -1;
    int openCount = 0;
    int closeCount = 0;
    int inputReads = 0;          // calls of input()

    QByteArray takeWritten() { return std::exchange(written, {}); }

    // --- SerialComponent ---
    SerialError setCommPort(int port) override
    {
        if (port < 1 || refusedPorts.contains(port))
            return {SerialError::InvalidPortNumber, QStringLiteral("refused port %1").arg(port)};
        m_port = port;
        return {};
    }
    int commPort() const override { return m_port; }
    SerialError setSettings(QByteArrayView value) override
    {
        settings = value.toByteArray();
        return settingsError;
    }
    void setHandshaking(int mode) override { handshaking = mode; }
    bool portOpen() const override { return m_open; }
    SerialError setPortOpen(bool open) override
    {
        if (open == m_open)
            return open ? SerialError{SerialError::PortAlreadyOpen, {}} : SerialError{};
        if (open && openError)
            return openError;
        m_open = open;
        (open ? openCount : closeCount)++;
        if (!open)
            m_inBuffer.clear();
        return {};
    }
    void setDTREnable(bool enable) override { dtr = enable; }
    void setRTSEnable(bool enable) override { rts = enable; }
    void setRThreshold(int count) override { rThreshold = count; }
    void setInputLen(int count) override { inputLen = count; }
    SerialError setOutput(QByteArrayView data) override
    {
        if (!m_open)
            return {SerialError::PortNotOpen, {}};
        written.append(data);
        return {};
    }
    QByteArrayView input() override
    {
        ++inputReads;
        const qsizetype take = inputLen > 0 ? qMin<qsizetype>(inputLen, m_inBuffer.size()) : m_inBuffer.size();
        m_lastRead = m_inBuffer.left(take);
        m_inBuffer.remove(0, take);
        return m_lastRead;
    }
    qsizetype inBufferCount() const override { return m_inBuffer.size(); }
    int commEvent() const override { return m_event; }
    SerialError lastError() const override { return m_lastError; }

private:
    int m_port = 1;
    bool m_open = false;
    int m_event = 0;
    QByteArray m_inBuffer;
    QByteArray m_lastRead;
    SerialError m_lastError;
};
