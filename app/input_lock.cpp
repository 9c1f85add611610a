// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "input_lock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

// The window is the QObject parent, so the lock is deleted with the window.
InputLock::InputLock(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

void InputLock::setLocked(bool locked)
{
    // Setting the same state twice does nothing, so the application-wide filter is installed at
    // most once and each removal matches an install.
    if (locked == m_locked)
        return;
    m_locked = locked;
    if (locked)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

// Returning true swallows the event: only the listed input types aimed at the window or a
// descendant are swallowed, so paint, timer and close events always pass.
bool InputLock::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *widget = qobject_cast<QWidget *>(watched);
        return widget && (widget == m_window || m_window->isAncestorOf(widget));
    }
    default:
        return false;
    }
}
