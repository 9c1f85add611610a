// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "serial_component.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <optional>

struct PortDevice;

// The serial component on a real port, through QSerialPort on the thread that owns it.
//
// The port number is turned into a device by the rules in port_device.h, relative to the folder
// of the settings file. The line format and the modem lines may be set while the port is closed;
// they are kept and applied when it opens.
class QtSerialComponent final : public SerialComponent
{
    Q_OBJECT

public:
    // Bytes waiting for a device that does not read, beyond which further writes are dropped.
    static constexpr qint64 kMaxPendingOutput = 64 * 1024;

    explicit QtSerialComponent(QString portFolder, QObject *parent = nullptr);

    SerialError setPortNumber(int port) override;
    int portNumber() const override;
    SerialError setLineFormat(const LineFormat &format) override;
    bool isOpen() const override;
    SerialError open() override;
    void close() override;
    bool portNumberMoved() const override;
    QString openDevice() const override;
    void setModemLines(bool dataTerminalReady, bool requestToSend) override;
    SerialError write(QByteArrayView data) override;
    QByteArrayView read() override;
    qsizetype bytesAvailable() const override;

private:
    SerialError applyLineFormat();
    void applyModemLines();
    SerialError openError(const PortDevice &device) const;
    QString currentDeviceNode() const;

    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void failOpenPort(SerialError error);
    void finishFailure();

    const QString m_portFolder;
    QSerialPort m_port;

    int m_portNumber = 1;
    LineFormat m_format;
    std::optional<bool> m_dataTerminalReady; // a line nobody asked about is left as the system set it
    std::optional<bool> m_requestToSend;

    QString m_openNode; // the device node the open port was opened by
    QString m_device;   // the open device as the messages name it
    QByteArray m_input; // what read() returned last; reused so reading allocates nothing
    int m_callDepth = 0; // inside a call of ours that drives the port: it answers the errors
    bool m_failurePending = false;
    SerialError m_pendingFailure;
};
