// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "serial_link.h"

#include "commands.h"
#include "serial_component.h"

SerialLink::SerialLink(SerialComponent &component, QObject *parent)
    : QObject(parent)
    , m_component(component)
{
    connect(&m_component, &SerialComponent::readyRead, this, &SerialLink::readWaiting);
    connect(&m_component, &SerialComponent::failed, this, &SerialLink::forwardFailure);
}

SerialError SerialLink::usePort(int portNumber, const LineFormat &format)
{
    if (SerialError error = m_component.setPortNumber(portNumber))
        return error;
    return m_component.setLineFormat(format);
}

SerialError SerialLink::openAndIdentify()
{
    if (m_component.isOpen() && m_component.portNumberMoved())
        m_component.close();
    if (!m_component.isOpen()) {
        if (SerialError error = m_component.open())
            return error;
        // What arrived before the port closed can never be finished by what arrives now: the
        // rest of a line cut off by a lost device must not run into the first line after it
        // comes back, where it would show as a fresh value.
        m_assembler = LineAssembler{};
    }
    m_component.setModemLines(false, false);
    return m_component.write(Commands::kIdentifyQuery);
}

SerialError SerialLink::sendCommand(QByteArrayView command)
{
    if (!m_component.isOpen())
        return {};
    SerialError error = m_component.write(command);
    if (error)
        Q_EMIT outputRefused(error);
    return error;
}

bool SerialLink::isOpen() const
{
    return m_component.isOpen();
}

QString SerialLink::openDevice() const
{
    return m_component.isOpen() ? m_component.openDevice() : QString();
}

void SerialLink::close()
{
    m_component.close();
}

void SerialLink::forwardFailure(const SerialError &error)
{
    if (m_consumer)
        m_consumer->handlePortFailure(error);
}

void SerialLink::readWaiting()
{
    // Each notification reads everything that waits in one go; lines still reach the consumer one
    // at a time, in order, each one finished before the next is looked at. A command the consumer
    // writes may fail and close the port; reading stops there.
    do {
        const QByteArrayView chars = m_component.read();
        if (chars.isEmpty())
            break;
        if (!m_consumer)
            continue;
        m_consumer->readStarted();
        m_assembler.feed(
            chars, [this](QByteArrayView line) { m_consumer->handleLine(line); },
            [this] { m_consumer->handleOverlongLine(); });
        m_consumer->readFinished();
    } while (m_component.isOpen() && m_component.bytesAvailable() != 0);
}
