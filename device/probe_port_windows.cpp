// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "probe_port.h"

#include "port_system.h"
#include "win_serial_component.h"

namespace {

using Result = PortProbe::Result;
using Finding = PortProbe::Result::Finding;

} // namespace

// Windows numbers its ports itself, so a port is asked through the same component the monitor
// uses, by its number.
struct ProbePort::Private
{
    QString device;
    WinSerialComponent port;
};

ProbePort::ProbePort(const QString &device, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->device = device;
    connect(&d->port, &SerialComponent::readyRead, this, &ProbePort::readyRead);
    connect(&d->port, &SerialComponent::failed, this, [this](const SerialError &error) {
        Q_EMIT failed(error.number == SerialError::ReadFailed ? QStringLiteral("the device hung up or was removed")
                                                              : error.detail);
    });
}

ProbePort::~ProbePort() = default;

std::optional<PortProbe::Result> ProbePort::open(qint32 baudRate)
{
    const int number = PortSystem::ownPortNumber(d->device);
    if (number < 1)
        return Result{Finding::CannotOpen, QStringLiteral("%1 is not a COM port").arg(d->device)};
    d->port.setPortNumber(number);
    LineFormat format;
    format.baudRate = baudRate;
    d->port.setLineFormat(format);
    const SerialError error = d->port.open();
    switch (error.number) {
    case SerialError::None:
        return std::nullopt;
    case SerialError::InvalidPortNumber:
        return Result{Finding::CannotOpen, QStringLiteral("no such device")};
    case SerialError::PortAlreadyOpen:
        // Windows refuses a second open of a port; the failed open is all there is to know.
        return Result{Finding::InUseByOtherProgram, {}};
    default:
        return Result{Finding::CannotOpen, error.detail};
    }
}

void ProbePort::close()
{
    d->port.close();
}

void ProbePort::discardInput()
{
    d->port.read();
}

bool ProbePort::write(QByteArrayView data, QString &error)
{
    const SerialError refused = d->port.write(data);
    error = refused.detail;
    return !refused;
}

QByteArray ProbePort::readAll()
{
    return d->port.read().toByteArray();
}
