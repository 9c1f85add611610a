#pragma once

#include "serial_component.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <optional>

struct PortDevice;

// The serial component on a real port, through QSerialPort on the thread that owns it.
//
// The port number is turned into a device by the rules in port_device.h, relative to the
// executable's directory. Settings, handshaking and the modem lines may be written while the port
// is closed; they are kept and applied when it opens.
class QtSerialComponent final : public SerialComponent
{
    Q_OBJECT

public:
    explicit QtSerialComponent(QString executableDir, QObject *parent = nullptr);

    SerialError setCommPort(int port) override;
    int commPort() const override;
    SerialError setSettings(QByteArrayView settings) override;
    void setHandshaking(int mode) override;
    bool portOpen() const override;
    SerialError setPortOpen(bool open) override;
    void setDTREnable(bool enable) override;
    void setRTSEnable(bool enable) override;
    void setRThreshold(int count) override;
    void setInputLen(int count) override;
    SerialError setOutput(QByteArrayView data) override;
    QByteArrayView input() override;
    qsizetype inBufferCount() const override;
    int commEvent() const override;
    SerialError lastError() const override;

private:
    struct LineFormat
    {
        qint32 baud = 9600;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    };
    static std::optional<LineFormat> parseSettings(QByteArrayView settings);

    SerialError openPort();
    void closePort();
    SerialError applyLineFormat();
    void applyModemLines();
    SerialError openError(const PortDevice &device) const;

    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void failOpenPort(SerialError error);
    void finishFailure();
    void notify(int event);

    const QString m_executableDir;
    QSerialPort m_port;

    int m_commPort = 1;
    LineFormat m_format;
    QSerialPort::FlowControl m_flowControl = QSerialPort::NoFlowControl;
    std::optional<bool> m_dtr; // a line nobody asked about is left as the system set it
    std::optional<bool> m_rts;
    int m_rThreshold = 0;
    int m_inputLen = 0;

    QString m_device; // the open device as the messages name it
    QByteArray m_input; // what input() returned last; reused so reading allocates nothing
    int m_event = 0;
    SerialError m_lastError;
    int m_callDepth = 0;         // inside a call of ours that drives the port: it answers the errors
    bool m_failurePending = false;
};
