// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "freedesktop_notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The freedesktop notification service's urgency hint: 1 normal, 2 critical. A
// critical notice stays until it is dismissed on most desktops, as an alarm should.
unsigned char urgency(AlarmPriority priority)
{
    return priority == AlarmPriority::Alarm ? 2 : 1;
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(const QString &busAddress, QObject *parent)
    : DesktopNotifier(parent)
    , m_busAddress(busAddress)
{
}

FreedesktopNotifier::~FreedesktopNotifier()
{
    if (!m_busAddress.isEmpty() && !m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

QDBusConnection FreedesktopNotifier::bus()
{
    // The bus is reached when the first notice is due, not at start-up: most runs raise no alarm,
    // and connecting is a round trip to the bus daemon.
    if (m_connectionName.isEmpty()) {
        if (m_busAddress.isEmpty()) {
            m_connectionName = QDBusConnection::sessionBus().name();
        } else {
            m_connectionName = QStringLiteral("notices-%1").arg(quintptr(this), 0, 16);
            QDBusConnection::connectToBus(m_busAddress, m_connectionName);
        }
    }
    return QDBusConnection(m_connectionName);
}

void FreedesktopNotifier::show(const Notice &notice)
{
    QDBusConnection bus = this->bus();
    if (!bus.isConnected()) {
        emit unavailable(QStringLiteral("no session bus: %1").arg(bus.lastError().message()));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgency(notice.priority)));
    // Servers may read the body (not the summary) as markup; a label is the user's text, never markup.
    call << QCoreApplication::applicationName() << uint(0) << QStringLiteral("dialog-warning")
         << notice.summary << notice.body.toHtmlEscaped() << QStringList() << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            emit unavailable(QStringLiteral("no notification service on the session bus: %1").arg(reply.error().message()));
    });
}
