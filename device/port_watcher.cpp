// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "port_watcher.h"

#include <utility>

PortWatcher::PortWatcher(PortCatalog catalog, SystemPortSource systemPorts, QObject *parent)
    : QObject(parent)
    , m_catalog(std::move(catalog))
    , m_systemPorts(std::move(systemPorts))
{
    m_timer.setInterval(kRefreshInterval);
    connect(&m_timer, &QTimer::timeout, this, &PortWatcher::refresh);
}

void PortWatcher::start()
{
    // Clearing the flag makes the refresh below report its list even when it equals the one held
    // before stop(), so each start() is followed by portsChanged().
    m_reported = false;
    refresh();
    m_timer.start();
}

void PortWatcher::stop()
{
    m_timer.stop();
}

void PortWatcher::setDeviceOpenHere(const QString &device)
{
    m_deviceOpenHere = device;
}

void PortWatcher::refresh()
{
    QList<PortEntry> ports = m_catalog.list(m_systemPorts(), m_deviceOpenHere);
    // Once a list has been reported, an unchanged one is dropped, so listeners hear only of real
    // changes despite the once-a-second rebuild.
    if (m_reported && ports == m_ports)
        return;
    m_ports = std::move(ports);
    m_reported = true;
    Q_EMIT portsChanged(m_ports);
}
