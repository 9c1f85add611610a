#include "qt_serial_component.h"

#include "baud_rate.h"
#include "port_device.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <utility>

#ifdef Q_OS_LINUX
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {

constexpr qsizetype kInitialInputCapacity = 4096;

#ifdef Q_OS_LINUX
// The slave side of a Unix 98 pseudo-terminal: character devices of majors 136 to 143.
bool isPseudoTerminal(int descriptor)
{
    struct stat status{};
    if (::fstat(descriptor, &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    const unsigned int number = major(status.st_rdev);
    return number >= 136 && number <= 143;
}
#endif

// QSerialPort opens every device in exclusive mode. A real port leaves that mode with its last
// descriptor, but a pseudo-terminal (the simulator, a serial-over-network bridge) keeps it for as
// long as its other side stays open. A monitor that was killed would then shut out the next start
// with "Port already open!" until the other side closes: only the superuser may open an exclusive
// terminal, and without a descriptor nobody can take the mode back, whatever the stale lock file
// says. So a pseudo-terminal is left shared, and the lock file alone keeps two copies apart.
void leaveExclusiveModeOfPseudoTerminal([[maybe_unused]] const QSerialPort &port)
{
#ifdef Q_OS_LINUX
    const int descriptor = int(port.handle());
    if (isPseudoTerminal(descriptor))
        ::ioctl(descriptor, TIOCNXCL);
#endif
}

} // namespace

QtSerialComponent::QtSerialComponent(QString executableDir, QObject *parent)
    : SerialComponent(parent)
    , m_executableDir(std::move(executableDir))
{
    m_input.reserve(kInitialInputCapacity);
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialComponent::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialComponent::onErrorOccurred);
}

SerialError QtSerialComponent::setCommPort(int port)
{
    if (port < 1)
        return {SerialError::InvalidPortNumber, QStringLiteral("port number %1: ports count from 1").arg(port)};
    m_commPort = port; // taken by the next open
    return {};
}

int QtSerialComponent::commPort() const
{
    return m_commPort;
}

std::optional<QtSerialComponent::LineFormat> QtSerialComponent::parseSettings(QByteArrayView settings)
{
    const QList<QByteArray> fields = settings.toByteArray().split(',');
    if (fields.size() != 4)
        return std::nullopt;

    LineFormat format;
    const std::optional<qint32> baud = parseBaudRate(fields[0].trimmed());
    if (!baud)
        return std::nullopt;
    format.baud = *baud;

    const QByteArray parity = fields[1].trimmed().toUpper();
    if (parity == "N")
        format.parity = QSerialPort::NoParity;
    else if (parity == "E")
        format.parity = QSerialPort::EvenParity;
    else if (parity == "O")
        format.parity = QSerialPort::OddParity;
    else if (parity == "M")
        format.parity = QSerialPort::MarkParity;
    else if (parity == "S")
        format.parity = QSerialPort::SpaceParity;
    else
        return std::nullopt;

    const QByteArray dataBits = fields[2].trimmed();
    if (dataBits == "5")
        format.dataBits = QSerialPort::Data5;
    else if (dataBits == "6")
        format.dataBits = QSerialPort::Data6;
    else if (dataBits == "7")
        format.dataBits = QSerialPort::Data7;
    else if (dataBits == "8")
        format.dataBits = QSerialPort::Data8;
    else
        return std::nullopt;

    const QByteArray stopBits = fields[3].trimmed();
    if (stopBits == "1")
        format.stopBits = QSerialPort::OneStop;
    else if (stopBits == "1.5")
        format.stopBits = QSerialPort::OneAndHalfStop;
    else if (stopBits == "2")
        format.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;

    return format;
}

SerialError QtSerialComponent::setSettings(QByteArrayView settings)
{
    const std::optional<LineFormat> format = parseSettings(settings);
    if (!format)
        return {SerialError::InvalidSettings,
                QStringLiteral("\"%1\" is not <baud>,<parity>,<data bits>,<stop bits>")
                    .arg(QString::fromLatin1(settings))};
    const LineFormat previous = std::exchange(m_format, *format);
    if (!m_port.isOpen())
        return {};
    const SerialError error = applyLineFormat();
    if (error) {
        // Keep the line as it was rather than half of the new format.
        m_format = previous;
        applyLineFormat();
    }
    return error;
}

void QtSerialComponent::setHandshaking(int mode)
{
    switch (mode) {
    case 0:
        m_flowControl = QSerialPort::NoFlowControl;
        break;
    case 1:
        m_flowControl = QSerialPort::SoftwareControl;
        break;
    case 2:
    case 3: // RTS and XON/XOFF together: the hardware lines rule
        m_flowControl = QSerialPort::HardwareControl;
        break;
    default:
        return;
    }
    if (m_port.isOpen())
        applyLineFormat();
}

bool QtSerialComponent::portOpen() const
{
    return m_port.isOpen();
}

SerialError QtSerialComponent::setPortOpen(bool open)
{
    if (!open) {
        closePort();
        return {};
    }
    if (m_port.isOpen())
        return {SerialError::PortAlreadyOpen, m_device + QStringLiteral(": already open")};
    return openPort();
}

SerialError QtSerialComponent::openPort()
{
    const PortDevice device = ResolvePortDevice(SerialDeviceForPort(m_commPort, m_executableDir));
    if (device.node.isEmpty())
        return {SerialError::InvalidPortNumber, device.describe() + QStringLiteral(": no such device")};

    ++m_callDepth;
    const auto done = qScopeGuard([this] { --m_callDepth; });

    m_port.setPortName(device.node);
    m_device = device.describe();
    if (!m_port.open(QIODevice::ReadWrite)) {
        const SerialError error = openError(device);
        m_port.clearError();
        return error;
    }
    leaveExclusiveModeOfPseudoTerminal(m_port);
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
        if (const QString hint = PortDevicePermissionHint(device); !hint.isEmpty())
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

void QtSerialComponent::closePort()
{
    m_failurePending = false; // the caller closed it; a failure nobody saw yet no longer matters
    if (!m_port.isOpen())
        return;
    ++m_callDepth;
    const auto done = qScopeGuard([this] { --m_callDepth; });
    m_port.close();
    m_port.clearError();
}

SerialError QtSerialComponent::applyLineFormat()
{
    ++m_callDepth;
    const auto done = qScopeGuard([this] { --m_callDepth; });
    const bool applied = m_port.setBaudRate(m_format.baud) && m_port.setParity(m_format.parity)
                         && m_port.setDataBits(m_format.dataBits) && m_port.setStopBits(m_format.stopBits)
                         && m_port.setFlowControl(m_flowControl);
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
    if (m_dtr)
        m_port.setDataTerminalReady(*m_dtr);
    if (m_rts && m_flowControl != QSerialPort::HardwareControl)
        m_port.setRequestToSend(*m_rts);
    m_port.clearError();
}

void QtSerialComponent::setDTREnable(bool enable)
{
    m_dtr = enable;
    applyModemLines();
}

void QtSerialComponent::setRTSEnable(bool enable)
{
    m_rts = enable;
    applyModemLines();
}

void QtSerialComponent::setRThreshold(int count)
{
    m_rThreshold = qMax(0, count);
}

void QtSerialComponent::setInputLen(int count)
{
    m_inputLen = qMax(0, count);
}

SerialError QtSerialComponent::setOutput(QByteArrayView data)
{
    if (!m_port.isOpen())
        return {SerialError::PortNotOpen, QStringLiteral("the port is closed")};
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

QByteArrayView QtSerialComponent::input()
{
    if (!m_port.isOpen())
        return {};
    qint64 count = m_port.bytesAvailable();
    if (m_inputLen > 0)
        count = qMin<qint64>(count, m_inputLen);
    // resize() never gives capacity back, so after the first large read this allocates nothing.
    m_input.resize(count);
    const qint64 got = m_port.read(m_input.data(), count);
    m_input.resize(qMax<qint64>(got, 0));
    return m_input;
}

qsizetype QtSerialComponent::inBufferCount() const
{
    return m_port.isOpen() ? qsizetype(m_port.bytesAvailable()) : 0;
}

int QtSerialComponent::commEvent() const
{
    return m_event;
}

SerialError QtSerialComponent::lastError() const
{
    return m_lastError;
}

void QtSerialComponent::onReadyRead()
{
    if (m_rThreshold == 0 || m_port.bytesAvailable() < m_rThreshold)
        return;
    if (m_callDepth > 0) {
        // Never run a handler inside a call on the component; the event loop brings it.
        QMetaObject::invokeMethod(this, &QtSerialComponent::onReadyRead, Qt::QueuedConnection);
        return;
    }
    notify(CommEventReceive);
}

void QtSerialComponent::onErrorOccurred(QSerialPort::SerialPortError error)
{
    // Errors raised inside our own calls (opening, the line format, the modem lines) are answered
    // by those calls.
    if (m_callDepth > 0 || m_failurePending || !m_port.isOpen())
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

void QtSerialComponent::failOpenPort(SerialError error)
{
    // QSerialPort keeps reporting the same failure on every turn of the event loop while the
    // descriptor stays open (a hung-up pseudo-terminal is readable forever). Reporting it once is
    // enough: the port is closed from the event loop, outside QSerialPort's own notification
    // that brought the error, and the notification goes out from there.
    m_failurePending = true;
    m_lastError = std::move(error);
    QMetaObject::invokeMethod(this, &QtSerialComponent::finishFailure, Qt::QueuedConnection);
}

void QtSerialComponent::finishFailure()
{
    if (!m_failurePending)
        return; // closed or reopened by the caller meanwhile
    closePort();
    notify(CommEventError);
}

void QtSerialComponent::notify(int event)
{
    m_event = event;
    Q_EMIT OnComm();
}
