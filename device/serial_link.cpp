#include "serial_link.h"

#include "commands.h"
#include "serial_component.h"

SerialLink::SerialLink(SerialComponent &component, LineConsumer &consumer, QObject *parent)
    : QObject(parent)
    , m_component(component)
    , m_consumer(consumer)
{
    connect(&m_component, &SerialComponent::OnComm, this, &SerialLink::onComm);
}

SerialError SerialLink::configure(QByteArrayView baud)
{
    QByteArray settings;
    settings.reserve(baud.size() + 6);
    settings.append(baud).append(",n,8,1");
    if (SerialError error = m_component.setSettings(settings))
        return error;
    m_component.setHandshaking(0);
    return {};
}

SerialError SerialLink::openAndIdentify()
{
    if (!m_component.portOpen()) {
        if (SerialError error = m_component.setPortOpen(true))
            return error;
        // What arrived before the port closed can never be finished by what arrives now: the
        // rest of a line cut off by a lost device must not run into the first line after it
        // comes back, where it would show as a fresh value.
        m_assembler = LineAssembler{};
    }
    m_component.setDTREnable(false);
    m_component.setRTSEnable(false);
    m_component.setRThreshold(1);
    // Each notification reads everything that waits in one go; lines still reach the consumer
    // one at a time, in order, each one finished before the next character is looked at.
    m_component.setInputLen(0);
    return m_component.setOutput(Commands::IdentifyQuery);
}

void SerialLink::SendCommand(QByteArrayView command)
{
    if (m_component.portOpen())
        m_component.setOutput(command);
}

bool SerialLink::portOpen() const
{
    return m_component.portOpen();
}

void SerialLink::closePort()
{
    if (m_component.portOpen())
        m_component.setPortOpen(false);
}

void SerialLink::onComm()
{
    const int event = m_component.commEvent();
    if (event == SerialComponent::CommEventError) {
        m_consumer.PortFailed(m_component.lastError());
        return;
    }
    if (event != SerialComponent::CommEventReceive)
        return;

    // A command the consumer writes may fail and close the port; reading stops there.
    do {
        const QByteArrayView chars = m_component.input();
        if (chars.isEmpty())
            break; // nothing waited after all: an empty read adds nothing to the line
        m_assembler.feed(
            chars, [this](QByteArrayView line) { m_consumer.ProcessLine(line); },
            [this] { m_consumer.ProcessOverlongLine(); });
    } while (m_component.portOpen() && m_component.inBufferCount() != 0);
}
