// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "serial_component.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QWinEventNotifier;

// The serial component on Windows, on the Win32 communications API: port n is \\.\COM<n>, opened
// for overlapped I/O so that nothing ever waits in a call. Arriving characters are announced by
// WaitCommEvent, whose event a QWinEventNotifier hands to the event loop; writes queue behind each
// other, within the same bound as on other systems.
class WinSerialComponent final : public SerialComponent
{
    Q_OBJECT

public:
    // Bytes waiting for a device that does not read, beyond which further writes are dropped.
    static constexpr qsizetype kMaxPendingOutput = 64 * 1024;

    explicit WinSerialComponent(QObject *parent = nullptr);
    ~WinSerialComponent() override;

    SerialError setPortNumber(int port) override;
    int portNumber() const override;
    SerialError setLineFormat(const LineFormat &format) override;
    bool isOpen() const override;
    SerialError open() override;
    void close() override;
    bool portNumberMoved() const override { return false; } // COM<n> always names the same port
    QString openDevice() const override;
    void setModemLines(bool dataTerminalReady, bool requestToSend) override;
    SerialError write(QByteArrayView data) override;
    QByteArrayView read() override;
    qsizetype bytesAvailable() const override;

    // What the messages call port n: "COM3".
    static QString deviceName(int port);

private:
    struct Io; // the handle and the overlapped operations, which must outlive nothing they point at

    SerialError applyLineFormat();
    void applyModemLines();
    void waitForCharacters();
    void onCommEvent();
    void startWrite();
    void onWriteDone();
    void failOpenPort(SerialError error);
    void finishFailure();

    std::unique_ptr<Io> m_io;
    QWinEventNotifier *m_commNotifier = nullptr;  // owned by this object as its QObject parent
    QWinEventNotifier *m_writeNotifier = nullptr;

    int m_portNumber = 1;
    LineFormat m_format;
    std::optional<bool> m_dataTerminalReady; // a line nobody asked about is left as the system set it
    std::optional<bool> m_requestToSend;

    QString m_device;      // the open port as the messages name it
    QByteArray m_received; // read from the device, not yet taken by read()
    QByteArray m_input;    // what read() returned last
    QByteArray m_writing;  // the bytes of the write in flight; the system reads them until it ends
    QByteArray m_queued;   // the bytes behind it
    bool m_failurePending = false;
    SerialError m_pendingFailure;
};
