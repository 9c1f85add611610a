// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "port_catalog.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

// Keeps the port list current while someone looks at it: adapters plugged in or out, entries made,
// ports taken or given up by other programs. The system sends no notice of a new serial device
// that Qt could pass on, so the list is made again every kRefreshInterval and reported only when
// it differs.
class PortWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRefreshInterval{1000};

    using SystemPortSource = std::function<QList<PortCatalog::SystemPort>()>;

    explicit PortWatcher(PortCatalog catalog, SystemPortSource systemPorts = &PortCatalog::systemPorts,
                         QObject *parent = nullptr);

    // Makes the list at once and then keeps it current; portsChanged() follows with the first list.
    void start();
    void stop();

    // The device this copy has open, shown as in use by this copy.
    void setDeviceOpenHere(const QString &device);

    const QList<PortEntry> &ports() const { return m_ports; }
    const PortCatalog &catalog() const { return m_catalog; }

    // The timer's tick: makes the list again and reports it when it changed.
    void refresh();

Q_SIGNALS:
    void portsChanged(const QList<PortEntry> &ports);

private:
    PortCatalog m_catalog;
    SystemPortSource m_systemPorts;
    QString m_deviceOpenHere;
    QList<PortEntry> m_ports;
    bool m_reported = false;
    QTimer m_timer;
};
