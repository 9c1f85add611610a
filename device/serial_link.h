#pragma once

#include "line_assembler.h"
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
    virtual void ProcessLine(QByteArrayView line) = 0;
    // A line too long to keep was discarded up to its carriage return.
    virtual void ProcessOverlongLine() = 0;
    // The open port failed (the device went away, say); the component has closed it.
    virtual void PortFailed(const SerialError &error) = 0;
};

// Brings the port up and moves text through it: configures and opens the port, writes commands,
// and turns received characters into lines for the consumer.
class SerialLink : public QObject
{
    Q_OBJECT

public:
    SerialLink(SerialComponent &component, LineConsumer &consumer, QObject *parent = nullptr);

    // The first half of InitPort: the settings string and handshaking.
    SerialError configure(QByteArrayView baud);
    // The second half of InitPort: opens the port unless it is open, sets the line controls and
    // sends the identify query.
    SerialError openAndIdentify();

    // Writes a command that already ends in its carriage return. A closed port drops it quietly:
    // a RESET click or a sampling step before the instrument is reachable is not an error.
    void SendCommand(QByteArrayView command);

    bool portOpen() const;
    void closePort();

private:
    void onComm();

    SerialComponent &m_component;
    LineConsumer &m_consumer;
    LineAssembler m_assembler;
};
