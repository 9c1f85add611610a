// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "port_probe.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// One port as "Find instrument" asks it: opened by its device name with 8 data bits, no parity,
// one stop bit and no flow control. Characters and failures are announced from the event loop.
// Each system has its own implementation, chosen by the build.
class ProbePort : public QObject
{
    Q_OBJECT

public:
    explicit ProbePort(const QString &device, QObject *parent = nullptr);
    ~ProbePort() override;

    // Nothing when the port is open; otherwise what the port list shows instead of an answer.
    std::optional<PortProbe::Result> open(qint32 baudRate);
    void close();

    // Drops whatever has arrived so far.
    void discardInput();
    // False, with the reason, when the device refused the bytes.
    bool write(QByteArrayView data, QString &error);
    QByteArray readAll();

Q_SIGNALS:
    void readyRead();
    // The open port stopped working (unplugged, hung up, a write refused); why, in words.
    void failed(const QString &reason);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
