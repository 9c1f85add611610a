// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "qt_serial_component.h"

#include "port_device.h"
#include "port_system.h"
#include "qt_port_open.h"
#include "system_serial_component.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <utility>

namespace {

constexpr qsizetype kInitialInputCapacity = 4096;

// Our line format in QSerialPort's terms.
template <typename Ours, typename Qts, std::size_t N>
Qts lookUp(const std::pair<Ours, Qts> (&table)[N], Ours value)
{
    for (const auto &[ours, qts] : table) {
        if (ours == value)
            return qts;
    }
    return table[0].second;
}

constexpr std::pair<LineFormat::Parity, QSerialPort::Parity> kParities[] = {
    {LineFormat::Parity::None, QSerialPort::NoParity},
    {LineFormat::Parity::Even, QSerialPort::EvenParity},
    {LineFormat::Parity::Odd, QSerialPort::OddParity},
    {LineFormat::Parity::Mark, QSerialPort::MarkParity},
    {LineFormat::Parity::Space, QSerialPort::SpaceParity},
};
constexpr std::pair<int, QSerialPort::DataBits> kDataBits[] = {
    {8, QSerialPort::Data8}, {7, QSerialPort::Data7}, {6, QSerialPort::Data6}, {5, QSerialPort::Data5},
};
constexpr std::pair<LineFormat::StopBits, QSerialPort::StopBits> kStopBits[] = {
    {LineFormat::StopBits::One, QSerialPort::OneStop},
    {LineFormat::StopBits::OneAndHalf, QSerialPort::OneAndHalfStop},
    {LineFormat::StopBits::Two, QSerialPort::TwoStop},
};
constexpr std::pair<LineFormat::FlowControl, QSerialPort::FlowControl> kFlowControls[] = {
    {LineFormat::FlowControl::None, QSerialPort::NoFlowControl},
    {LineFormat::FlowControl::Software, QSerialPort::SoftwareControl},
    {LineFormat::FlowControl::Hardware, QSerialPort::HardwareControl},
};

} // namespace

QtSerialComponent::QtSerialComponent(QString portFolder, QObject *parent)
    : SystemSerialComponent(parent)
    , m_portFolder(std::move(portFolder))
{
    m_input.reserve(kInitialInputCapacity);
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialComponent::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialComponent::onErrorOccurred);
}

bool QtSerialComponent::isOpen() const
{
    return m_port.isOpen();
}

QString QtSerialComponent::currentDeviceNode() const
{
    return resolvePortDevice(serialDeviceForPort(portNumber(), m_portFolder)).node;
}

SerialError QtSerialComponent::open()
{
    if (m_port.isOpen())
        return {SerialError::PortAlreadyOpen, m_device + QStringLiteral(": already open")};

    const PortDevice device = resolvePortDevice(serialDeviceForPort(portNumber(), m_portFolder));
    if (device.node.isEmpty())
        return {SerialError::InvalidPortNumber, device.describe() + QStringLiteral(": no such device")};

    ++m_callDepth;
    const auto done = qScopeGuard([this] { --m_callDepth; });

    m_device = device.describe();
    // Another program's lock may be on the link it opened as well as on the device.
    QStringList lockedNames{device.node};
    if (device.path != device.node)
        lockedNames.append(device.path);
    switch (PortSystem::openUnlessHeld(m_port, device.node, lockedNames)) {
    case PortSystem::OpenOutcome::Opened:
        break;
    case PortSystem::OpenOutcome::HeldHere:
        return {SerialError::PortAlreadyOpen, m_device + QStringLiteral(": already open in this monitor")};
    case PortSystem::OpenOutcome::HeldElsewhere:
        return {SerialError::PortAlreadyOpen, m_device + QStringLiteral(": in use by another program")};
    case PortSystem::OpenOutcome::Failed: {
        const SerialError error = openError(device);
        m_port.clearError();
        return error;
    }
    }
    m_openNode = device.node;
    // A device that takes the bytes but not the line format is no use: better closed than
    // talking at the wrong speed.
    if (SerialError error = applyLineFormat()) {
        m_port.close();
        return error;
    }
    applyModemLines();
    return {};
}

SerialError QtSerialComponent::openError(const PortDevice &device) const
{
    const QString detail = m_device + QStringLiteral(": ") + m_port.errorString();
    switch (m_port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return {SerialError::InvalidPortNumber, detail};
    case QSerialPort::PermissionError:
        // Qt gives the same error when another program holds the device (its lock file, or
        // exclusive access) as when the user lacks the rights; the rights tell them apart.
        if (const QString hint = portDevicePermissionHint(device); !hint.isEmpty())
            return {SerialError::PermissionDenied, detail + QStringLiteral(". ") + hint};
        return {SerialError::PortAlreadyOpen, detail + QStringLiteral(" (in use by another program?)")};
    case QSerialPort::OpenError:
        return {SerialError::PortAlreadyOpen, detail};
    default:
        // Also a device that is no terminal at all, or that refuses the line format Qt brought
        // along from the last open.
        return {SerialError::OpenFailed, detail};
    }
}

void QtSerialComponent::close()
{
    dropPendingFailure();
    if (!m_port.isOpen())
        return;
    ++m_callDepth;
    const auto done = qScopeGuard([this] { --m_callDepth; });
    m_port.close();
    m_port.clearError();
}

QString QtSerialComponent::openDevice() const
{
    return m_port.isOpen() ? m_openNode : QString();
}

bool QtSerialComponent::portNumberMoved() const
{
    return m_port.isOpen() && currentDeviceNode() != m_openNode;
}

SerialError QtSerialComponent::applyLineFormat()
{
    ++m_callDepth;
    const auto done = qScopeGuard([this] { --m_callDepth; });
    const bool applied = m_port.setBaudRate(lineFormat().baudRate)
                         && m_port.setParity(lookUp(kParities, lineFormat().parity))
                         && m_port.setDataBits(lookUp(kDataBits, lineFormat().dataBits))
                         && m_port.setStopBits(lookUp(kStopBits, lineFormat().stopBits))
                         && m_port.setFlowControl(lookUp(kFlowControls, lineFormat().flowControl));
    if (applied)
        return {};
    const SerialError error{SerialError::SettingsRejected, m_device + QStringLiteral(": ") + m_port.errorString()};
    m_port.clearError();
    return error;
}

void QtSerialComponent::applyModemLines()
{
    if (!m_port.isOpen())
        return;
    ++m_callDepth;
    const auto done = qScopeGuard([this] { --m_callDepth; });
    // A pseudo-terminal or a USB adapter without modem lines answers "Inappropriate ioctl for
    // device"; the data flows all the same, so that is no failure.
    if (const auto ready = dataTerminalReady())
        m_port.setDataTerminalReady(*ready);
    if (const auto request = requestToSend(); request && lineFormat().flowControl != LineFormat::FlowControl::Hardware)
        m_port.setRequestToSend(*request);
    m_port.clearError();
}

SerialError QtSerialComponent::write(QByteArrayView data)
{
    if (!m_port.isOpen())
        return {SerialError::PortNotOpen, QStringLiteral("the port is closed")};
    // QSerialPort keeps whatever the device has not taken yet, without limit. An instrument that
    // talks but never reads would make every command it provokes pile up there.
    if (m_port.bytesToWrite() + data.size() > kMaxPendingOutput)
        return {SerialError::DeviceNotReading,
                m_device + QStringLiteral(": the device does not read; %1 bytes wait for it, further commands are dropped")
                               .arg(m_port.bytesToWrite())};
    ++m_callDepth;
    const auto done = qScopeGuard([this] { --m_callDepth; });
    // QSerialPort queues the bytes and writes them from the event loop; a refusal here means the
    // port is no longer usable.
    if (m_port.write(data.data(), data.size()) == data.size())
        return {};
    const SerialError error{SerialError::WriteFailed, m_device + QStringLiteral(": write failed: ") + m_port.errorString()};
    failOpenPort(error);
    return error;
}

QByteArrayView QtSerialComponent::read()
{
    if (!m_port.isOpen())
        return {};
    const qint64 count = m_port.bytesAvailable();
    // resize() never gives capacity back, so after the first large read this allocates nothing.
    m_input.resize(count);
    const qint64 got = m_port.read(m_input.data(), count);
    m_input.resize(qMax<qint64>(got, 0));
    return m_input;
}

qsizetype QtSerialComponent::bytesAvailable() const
{
    return m_port.isOpen() ? qsizetype(m_port.bytesAvailable()) : 0;
}

void QtSerialComponent::onReadyRead()
{
    if (m_port.bytesAvailable() == 0)
        return;
    if (m_callDepth > 0) {
        // Never run a handler inside a call on the component; the event loop brings it.
        QMetaObject::invokeMethod(this, &QtSerialComponent::onReadyRead, Qt::QueuedConnection);
        return;
    }
    Q_EMIT readyRead();
}

void QtSerialComponent::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // Errors raised inside our own calls (opening, the line format, the modem lines) are answered
    // by those calls.
    if (m_callDepth > 0 || failurePending() || !m_port.isOpen())
        return;
    switch (error) {
    case QSerialPort::ReadError:
        // A read that finds the end of the file (the other end of a pseudo-terminal closed, an
        // adapter unplugged) leaves errno from some earlier call, so Qt's text may say anything.
        failOpenPort({SerialError::ReadFailed,
                      m_device + QStringLiteral(": read failed, the device hung up or was removed (")
                          + m_port.errorString() + QLatin1Char(')')});
        break;
    case QSerialPort::WriteError:
        failOpenPort({SerialError::WriteFailed, m_device + QStringLiteral(": write failed: ") + m_port.errorString()});
        break;
    case QSerialPort::ResourceError:
        // The device went away; whichever direction noticed first, bytes still queued for it are
        // lost.
        failOpenPort({m_port.bytesToWrite() > 0 ? SerialError::WriteFailed : SerialError::ReadFailed,
                      m_device + QStringLiteral(": the device was removed (") + m_port.errorString()
                          + QLatin1Char(')')});
        break;
    default:
        break; // nothing that stops the data
    }
}

std::unique_ptr<SerialComponent> makeSystemSerialComponent(const QString &portFolder)
{
    return std::make_unique<QtSerialComponent>(portFolder);
}
