// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "probe_port.h"

#include "port_device.h"
#include "port_system.h"
#include "qt_port_open.h"

#include <QFileInfo>
#include <QSerialPort>

namespace {

using Result = PortProbe::Result;
using Finding = PortProbe::Result::Finding;

Result openFailure(const QSerialPort &port, const QString &device)
{
    switch (port.error()) {
    case QSerialPort::PermissionError: {
        // Qt says the same for a device held by another program (its lock, or exclusive use)
        // as for a device the user may not open; the rights tell them apart.
        if (const QString hint = portDevicePermissionHint(PortDevice{device, device, {}}); !hint.isEmpty()) {
            const QString group = QFileInfo(device).group();
            return {Finding::PermissionDenied, group == QLatin1String("root") ? QString() : group};
        }
        // A lock left by a program that has ended, which this user may not remove (another
        // user's, in a sticky lock folder), keeps everyone else out just the same.
        if (PortSystem::lockHolder(device) == PortSystem::LockHolder::Nobody) {
            if (const QStringList locks = PortSystem::lockFiles(device); !locks.isEmpty())
                return {Finding::CannotOpen, QStringLiteral("a lock file left by a program that has ended is in "
                                                            "the way (%1)").arg(locks.constFirst())};
        }
        return {Finding::InUseByOtherProgram, {}};
    }
    case QSerialPort::DeviceNotFoundError:
        return {Finding::CannotOpen, QStringLiteral("no such device")};
    default:
        return {Finding::CannotOpen, port.errorString()};
    }
}

} // namespace

struct ProbePort::Private
{
    QString device;
    QSerialPort port;
};

ProbePort::ProbePort(const QString &device, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->device = device;
}

ProbePort::~ProbePort() = default;

std::optional<PortProbe::Result> ProbePort::open(qint32 baudRate)
{
    QSerialPort &port = d->port;
    port.setPortName(d->device);
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    // The lock files of every name of the device were looked at before the search asked it.
    switch (PortSystem::openUnlessHeld(port, d->device, {})) {
    case PortSystem::OpenOutcome::Opened:
        break;
    case PortSystem::OpenOutcome::HeldHere:
        return PortProbe::Result{Finding::InUseByThisCopy, {}};
    case PortSystem::OpenOutcome::HeldElsewhere:
        return PortProbe::Result{Finding::InUseByOtherProgram, {}};
    case PortSystem::OpenOutcome::Failed:
        return openFailure(port, d->device);
    }

    connect(&port, &QSerialPort::readyRead, this, &ProbePort::readyRead);
    connect(&port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        switch (error) {
        case QSerialPort::ResourceError:
        case QSerialPort::ReadError:
            // A read that finds the other end gone leaves errno from some earlier call, so Qt's
            // own text may say anything.
            Q_EMIT failed(QStringLiteral("the device hung up or was removed"));
            break;
        case QSerialPort::WriteError:
            Q_EMIT failed(QStringLiteral("write failed: ") + d->port.errorString());
            break;
        default:
            break; // nothing that stops the conversation
        }
    });
    return std::nullopt;
}

void ProbePort::close()
{
    disconnect(&d->port, nullptr, this, nullptr);
    d->port.close();
}

void ProbePort::discardInput()
{
    d->port.clear(QSerialPort::Input);
}

bool ProbePort::write(QByteArrayView data, QString &error)
{
    if (d->port.write(data.data(), data.size()) == data.size())
        return true;
    error = d->port.errorString();
    return false;
}

QByteArray ProbePort::readAll()
{
    return d->port.readAll();
}
