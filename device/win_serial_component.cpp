// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "win_serial_component.h"

#include <QTimer>
#include <QWinEventNotifier>

#include <windows.h>

#include <chrono>
#include <utility>

namespace {

constexpr qsizetype kInitialInputCapacity = 4096;
// How often a driver that cannot wait for characters is asked for them.
constexpr std::chrono::milliseconds kPollInterval{10};

BYTE parityOf(LineFormat::Parity parity)
{
    switch (parity) {
    case LineFormat::Parity::Even:
        return EVENPARITY;
    case LineFormat::Parity::Odd:
        return ODDPARITY;
    case LineFormat::Parity::Mark:
        return MARKPARITY;
    case LineFormat::Parity::Space:
        return SPACEPARITY;
    case LineFormat::Parity::None:
        break;
    }
    return NOPARITY;
}

BYTE stopBitsOf(LineFormat::StopBits stopBits)
{
    switch (stopBits) {
    case LineFormat::StopBits::OneAndHalf:
        return ONE5STOPBITS;
    case LineFormat::StopBits::Two:
        return TWOSTOPBITS;
    case LineFormat::StopBits::One:
        break;
    }
    return ONESTOPBIT;
}

// The system's words for the last error, for the status line's tooltip.
QString systemMessage(DWORD error)
{
    return qt_error_string(int(error));
}

} // namespace

struct WinSerialComponent::Io
{
    Io()
    {
        commEvent.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        writeEvent.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~Io()
    {
        CloseHandle(commEvent.hEvent);
        CloseHandle(writeEvent.hEvent);
        CloseHandle(readEvent);
    }
    Io(const Io &) = delete;
    Io &operator=(const Io &) = delete;

    // The kernel writes into these structures until the operation ends; the port is closed only
    // after every operation on it has been cancelled and has ended.
    HANDLE port = INVALID_HANDLE_VALUE;
    OVERLAPPED commEvent{};
    OVERLAPPED writeEvent{};
    HANDLE readEvent = nullptr; // for reads of what the driver holds, which end at once
    DWORD eventMask = 0;
    bool waitingForCharacters = false;
    bool writing = false;
};

WinSerialComponent::WinSerialComponent(QObject *parent)
    : SystemSerialComponent(parent)
    , m_io(std::make_unique<Io>())
    , m_commNotifier(new QWinEventNotifier(m_io->commEvent.hEvent, this))
    , m_writeNotifier(new QWinEventNotifier(m_io->writeEvent.hEvent, this))
    , m_pollTimer(new QTimer(this))
{
    m_pollTimer->setInterval(kPollInterval);
    connect(m_pollTimer, &QTimer::timeout, this, &WinSerialComponent::pollCharacters);
    m_input.reserve(kInitialInputCapacity);
    m_commNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    connect(m_commNotifier, &QWinEventNotifier::activated, this, &WinSerialComponent::onCommEvent);
    connect(m_writeNotifier, &QWinEventNotifier::activated, this, &WinSerialComponent::onWriteDone);
}

WinSerialComponent::~WinSerialComponent()
{
    close();
    // The notifiers' thread-pool waits go before the events they wait on are closed with m_io.
    delete m_commNotifier;
    delete m_writeNotifier;
}

QString WinSerialComponent::deviceName(int port)
{
    return QStringLiteral("COM%1").arg(port);
}

bool WinSerialComponent::isOpen() const
{
    return m_io->port != INVALID_HANDLE_VALUE;
}

QString WinSerialComponent::openDevice() const
{
    return isOpen() ? deviceName(portNumber()) : QString();
}

SerialError WinSerialComponent::open()
{
    if (isOpen())
        return {SerialError::PortAlreadyOpen, m_device + QStringLiteral(": already open")};

    m_device = deviceName(portNumber());
    // The \\.\ form reaches COM10 and above too, which the plain name does not.
    const std::wstring path = (QStringLiteral("\\\\.\\") + m_device).toStdWString();
    const HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const QString detail = m_device + QStringLiteral(": ") + systemMessage(error);
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return {SerialError::InvalidPortNumber, detail};
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            // Windows refuses a second open of a port with "access denied": another program has it.
            return {SerialError::PortAlreadyOpen, detail + QStringLiteral(" (in use by another program?)")};
        default:
            return {SerialError::OpenFailed, detail};
        }
    }
    m_io->port = port;

    // A device that takes the bytes but not the line format is no use: better closed than
    // talking at the wrong speed.
    if (SerialError error = applyLineFormat()) {
        close();
        return error;
    }
    // Reads return at once with whatever has arrived; writes wait as long as the device needs,
    // and the bound on queued output keeps that finite.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!SetCommTimeouts(port, &timeouts) || !SetCommMask(port, EV_RXCHAR)) {
        const SerialError error{SerialError::OpenFailed, m_device + QStringLiteral(": ") + systemMessage(GetLastError())};
        close();
        return error;
    }
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    applyModemLines();
    m_commNotifier->setEnabled(true);
    m_writeNotifier->setEnabled(true);
    waitForCharacters();
    return {};
}

void WinSerialComponent::close()
{
    dropPendingFailure();
    if (!isOpen())
        return;
    m_commNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    m_pollTimer->stop();
    // Cancelled operations still end, and write into their OVERLAPPED when they do: wait for that
    // before the handle goes. Cancelling makes the wait short.
    CancelIoEx(m_io->port, nullptr);
    DWORD transferred = 0;
    if (m_io->waitingForCharacters)
        GetOverlappedResult(m_io->port, &m_io->commEvent, &transferred, TRUE);
    if (m_io->writing)
        GetOverlappedResult(m_io->port, &m_io->writeEvent, &transferred, TRUE);
    m_io->waitingForCharacters = false;
    m_io->writing = false;
    ResetEvent(m_io->commEvent.hEvent);
    ResetEvent(m_io->writeEvent.hEvent);
    CloseHandle(m_io->port);
    m_io->port = INVALID_HANDLE_VALUE;
    m_writing.clear();
    m_queued.clear();
    m_received.clear();
}

SerialError WinSerialComponent::applyLineFormat()
{
    DCB state{};
    state.DCBlength = sizeof(state);
    if (!GetCommState(m_io->port, &state))
        return {SerialError::SettingsRejected, m_device + QStringLiteral(": ") + systemMessage(GetLastError())};
    state.BaudRate = DWORD(lineFormat().baudRate);
    state.ByteSize = BYTE(lineFormat().dataBits);
    state.Parity = parityOf(lineFormat().parity);
    state.fParity = lineFormat().parity != LineFormat::Parity::None;
    state.StopBits = stopBitsOf(lineFormat().stopBits);
    state.fBinary = TRUE;
    state.fNull = FALSE;
    state.fAbortOnError = FALSE;
    state.fErrorChar = FALSE;
    state.fDsrSensitivity = FALSE;
    state.fOutxDsrFlow = FALSE;
    const bool software = lineFormat().flowControl == LineFormat::FlowControl::Software;
    const bool hardware = lineFormat().flowControl == LineFormat::FlowControl::Hardware;
    state.fOutX = software;
    state.fInX = software;
    state.fOutxCtsFlow = hardware;
    state.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE
                                 : (requestToSend().value_or(true) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE);
    state.fDtrControl = dataTerminalReady().value_or(true) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (SetCommState(m_io->port, &state))
        return {};
    return {SerialError::SettingsRejected, m_device + QStringLiteral(": ") + systemMessage(GetLastError())};
}

void WinSerialComponent::applyModemLines()
{
    if (!isOpen())
        return;
    // A device without modem lines refuses these; the data flows all the same.
    if (const auto ready = dataTerminalReady())
        EscapeCommFunction(m_io->port, *ready ? SETDTR : CLRDTR);
    if (const auto request = requestToSend(); request && lineFormat().flowControl != LineFormat::FlowControl::Hardware)
        EscapeCommFunction(m_io->port, *request ? SETRTS : CLRRTS);
}

void WinSerialComponent::waitForCharacters()
{
    if (m_pollTimer->isActive())
        return; // the driver cannot wait: the timer asks it instead
    ResetEvent(m_io->commEvent.hEvent);
    m_io->eventMask = 0;
    if (WaitCommEvent(m_io->port, &m_io->eventMask, &m_io->commEvent)) {
        // Characters were already there. The notifier brings the event loop round either way.
        m_io->waitingForCharacters = true;
        SetEvent(m_io->commEvent.hEvent);
        return;
    }
    if (GetLastError() != ERROR_IO_PENDING) {
        startPolling();
        return;
    }
    m_io->waitingForCharacters = true;
}

void WinSerialComponent::onCommEvent()
{
    if (!isOpen() || !m_io->waitingForCharacters)
        return;
    DWORD ignored = 0;
    const bool waited = GetOverlappedResult(m_io->port, &m_io->commEvent, &ignored, FALSE);
    if (!waited && GetLastError() == ERROR_IO_INCOMPLETE)
        return;
    // The event is reset by hand: signalled, it would wake the notifier on every turn.
    ResetEvent(m_io->commEvent.hEvent);
    m_io->waitingForCharacters = false;
    if (failurePending())
        return; // the port closes from the event loop in a moment
    if (!waited) {
        startPolling();
        return;
    }
    if (readWaitingCharacters())
        waitForCharacters();
}

void WinSerialComponent::startPolling()
{
    // The wait ended without an event. A driver may end every wait at once: Wine's on a
    // pseudo-terminal, which has no modem lines to watch, and some virtual COM ports. Their
    // characters are fetched on a timer instead; a device that is gone shows there as a driver
    // that stops answering.
    m_pollTimer->start();
    pollCharacters();
}

void WinSerialComponent::pollCharacters()
{
    if (isOpen() && !failurePending())
        readWaitingCharacters();
}

bool WinSerialComponent::readWaitingCharacters()
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(m_io->port, &errors, &status)) {
        failOpenPort({SerialError::ReadFailed, m_device + QStringLiteral(": read failed, the device hung up or was removed (")
                                                   + systemMessage(GetLastError()) + QLatin1Char(')')});
        return false;
    }
    if (status.cbInQue == 0)
        return true;
    // Only what the driver holds is asked for, so the read ends at once, on every driver.
    const qsizetype before = m_received.size();
    m_received.resize(before + qsizetype(status.cbInQue));
    OVERLAPPED reading{};
    reading.hEvent = m_io->readEvent;
    ResetEvent(reading.hEvent);
    DWORD got = 0;
    const bool done = ReadFile(m_io->port, m_received.data() + before, status.cbInQue, &got, &reading)
                      || (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(m_io->port, &reading, &got, TRUE));
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    m_received.resize(before + qsizetype(done ? got : 0));
    if (!done) {
        failOpenPort({SerialError::ReadFailed, m_device + QStringLiteral(": read failed: ") + systemMessage(error)});
        return false;
    }
    // This runs from the event loop, never inside a call on the component.
    if (m_received.size() > before)
        Q_EMIT readyRead();
    return true;
}

SerialError WinSerialComponent::write(QByteArrayView data)
{
    if (!isOpen())
        return {SerialError::PortNotOpen, QStringLiteral("the port is closed")};
    // The driver keeps whatever the device has not taken yet. An instrument that talks but never
    // reads would make every command it provokes pile up here.
    const qsizetype waiting = m_writing.size() + m_queued.size();
    if (waiting + data.size() > kMaxPendingOutput)
        return {SerialError::DeviceNotReading,
                m_device + QStringLiteral(": the device does not read; %1 bytes wait for it, further commands are dropped")
                               .arg(waiting)};
    m_queued.append(data);
    if (!m_io->writing)
        startWrite();
    return {};
}

void WinSerialComponent::startWrite()
{
    if (m_queued.isEmpty() || failurePending())
        return;
    m_writing = std::exchange(m_queued, {});
    ResetEvent(m_io->writeEvent.hEvent);
    m_io->writing = true;
    // A write that ends at once still signals its event; the notifier finishes both kinds.
    if (!WriteFile(m_io->port, m_writing.constData(), DWORD(m_writing.size()), nullptr, &m_io->writeEvent)) {
        if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING) {
            m_io->writing = false;
            failOpenPort({SerialError::WriteFailed, m_device + QStringLiteral(": write failed: ") + systemMessage(error)});
        }
    }
}

void WinSerialComponent::onWriteDone()
{
    if (!isOpen() || !m_io->writing)
        return;
    DWORD written = 0;
    if (!GetOverlappedResult(m_io->port, &m_io->writeEvent, &written, FALSE)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            return;
        ResetEvent(m_io->writeEvent.hEvent);
        m_io->writing = false;
        failOpenPort({SerialError::WriteFailed, m_device + QStringLiteral(": write failed: ") + systemMessage(error)});
        return;
    }
    ResetEvent(m_io->writeEvent.hEvent); // signalled, it would wake the notifier on every turn
    m_io->writing = false;
    // A write that ended early (a write timeout set by another program's driver) goes on with the rest.
    m_queued.prepend(m_writing.sliced(qMin(qsizetype(written), m_writing.size())));
    m_writing.clear();
    startWrite();
}

QByteArrayView WinSerialComponent::read()
{
    // The two buffers change places, so that after the first large read this allocates nothing.
    m_input.resize(0);
    std::swap(m_input, m_received);
    return m_input;
}

qsizetype WinSerialComponent::bytesAvailable() const
{
    return m_received.size();
}

std::unique_ptr<SerialComponent> makeSystemSerialComponent(const QString &)
{
    return std::make_unique<WinSerialComponent>();
}
