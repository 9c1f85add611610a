// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "system_serial_component.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

struct PortDevice;

// The serial component on a real port, through QSerialPort on the thread that owns it.
//
// The port number is turned into a device by the rules in port_device.h, relative to the folder
// of the settings file. The line format and the modem lines may be set while the port is closed;
// they are kept and applied when it opens.
class QtSerialComponent final : public SystemSerialComponent
{
    Q_OBJECT

public:
    explicit QtSerialComponent(QString portFolder, QObject *parent = nullptr);

    bool isOpen() const override;
    SerialError open() override;
    void close() override;
    bool portNumberMoved() const override;
    QString openDevice() const override;
    SerialError write(QByteArrayView data) override;
    QByteArrayView read() override;
    qsizetype bytesAvailable() const override;

private:
    SerialError applyLineFormat() override;
    void applyModemLines() override;
    SerialError openError(const PortDevice &device) const;
    QString currentDeviceNode() const;

    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);

    const QString m_portFolder;
    QSerialPort m_port;

    QString m_openNode; // the device node the open port was opened by
    QString m_device;   // the open device as the messages name it
    QByteArray m_input; // what read() returned last; reused so reading allocates nothing
    int m_callDepth = 0; // inside a call of ours that drives the port: it answers the errors
};
