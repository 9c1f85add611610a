// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "system_serial_component.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QTimer;
class QWinEventNotifier;

// The serial component on Windows, on the Win32 communications API: port n is \\.\COM<n>, opened
// for overlapped I/O so that nothing ever waits in a call. Arriving characters are announced by
// WaitCommEvent, whose event a QWinEventNotifier hands to the event loop (or, for a driver that
// cannot wait for them, fetched every few milliseconds); writes queue behind each other, within
// the same bound as on other systems.
class WinSerialComponent final : public SystemSerialComponent
{
    Q_OBJECT

public:
    explicit WinSerialComponent(QObject *parent = nullptr);
    ~WinSerialComponent() override;

    bool isOpen() const override;
    SerialError open() override;
    void close() override;
    bool portNumberMoved() const override { return false; } // COM<n> always names the same port
    QString openDevice() const override;
    SerialError write(QByteArrayView data) override;
    QByteArrayView read() override;
    qsizetype bytesAvailable() const override;

    // What the messages call port n: "COM3".
    static QString deviceName(int port);

private:
    struct Io; // the handle and the overlapped operations, which must outlive nothing they point at

    SerialError applyLineFormat() override;
    void applyModemLines() override;
    void waitForCharacters();
    void onCommEvent();
    void startPolling();
    void pollCharacters();
    // False when the read failed (the port then closes).
    bool readWaitingCharacters();
    void startWrite();
    void onWriteDone();

    std::unique_ptr<Io> m_io;
    QWinEventNotifier *m_commNotifier = nullptr;  // owned by this object as its QObject parent
    QWinEventNotifier *m_writeNotifier = nullptr;
    QTimer *m_pollTimer = nullptr; // runs only for a driver that ends every wait for characters at once

    QString m_device;      // the open port as the messages name it
    QByteArray m_received; // read from the device, not yet taken by read()
    QByteArray m_input;    // what read() returned last
    QByteArray m_writing;  // the bytes of the write in flight; the system reads them until it ends
    QByteArray m_queued;   // the bytes behind it
};
