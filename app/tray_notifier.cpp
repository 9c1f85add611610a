// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "tray_notifier.h"

#include <QApplication>
#include <QIcon>

namespace {

// Ten seconds, in milliseconds, for each message to stay shown.
constexpr int kShownMs = 10'000;

} // namespace

TrayNotifier::TrayNotifier(QObject *parent)
    : DesktopNotifier(parent)
{
}

void TrayNotifier::show(const Notice &notice)
{
    // Without a tray that shows messages, the reason goes out through unavailable() and nothing is
    // shown.
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) {
        emit unavailable(QStringLiteral("the desktop has no tray that shows messages"));
        return;
    }
    // The icon is set up and shown with the first notice, then reused for later ones.
    if (!m_icon.isVisible()) {
        m_icon.setIcon(QApplication::windowIcon());
        m_icon.setToolTip(QApplication::applicationName());
        m_icon.show();
    }
    // Alarm priority gets the Critical icon; every other priority gets Warning.
    m_icon.showMessage(notice.summary, notice.body,
                       notice.priority == AlarmPriority::Alarm ? QSystemTrayIcon::Critical : QSystemTrayIcon::Warning,
                       kShownMs);
}
