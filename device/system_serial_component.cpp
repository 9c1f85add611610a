// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "system_serial_component.h"

#include <QMetaObject>

#include <utility>

SerialError SystemSerialComponent::setPortNumber(int port)
{
    if (port < 1)
        return {SerialError::InvalidPortNumber, QStringLiteral("port number %1: ports count from 1").arg(port)};
    m_portNumber = port; // taken by the next open
    return {};
}

SerialError SystemSerialComponent::setLineFormat(const LineFormat &format)
{
    const LineFormat previous = std::exchange(m_format, format);
    if (!isOpen())
        return {};
    const SerialError error = applyLineFormat();
    if (error) {
        // Keep the line as it was rather than half of the new format.
        m_format = previous;
        applyLineFormat();
    }
    return error;
}

void SystemSerialComponent::setModemLines(bool dataTerminalReady, bool requestToSend)
{
    m_dataTerminalReady = dataTerminalReady;
    m_requestToSend = requestToSend;
    if (isOpen())
        applyModemLines();
}

void SystemSerialComponent::failOpenPort(SerialError error)
{
    if (m_failurePending)
        return;
    m_failurePending = true;
    m_pendingFailure = std::move(error);
    QMetaObject::invokeMethod(this, &SystemSerialComponent::finishFailure, Qt::QueuedConnection);
}

void SystemSerialComponent::finishFailure()
{
    if (!m_failurePending)
        return; // closed or reopened by the caller meanwhile
    close();
    Q_EMIT failed(m_pendingFailure);
}
