// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "focus_ring.h"

#include <QApplication>
#include <QPainter>

FocusRing::FocusRing(QWidget *window)
    : QFocusFrame(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("focusRing"));
    hide(); // until a control of the window has the focus
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && m_window->isAncestorOf(now)) {
            setWidget(now);
        } else {
            setWidget(nullptr);
            hide();
        }
    });
}

void FocusRing::paintEvent(QPaintEvent *)
{
    // The frame's mask leaves only the ring around the control to paint.
    QPainter painter(this);
    painter.fillRect(rect(), kColour);
}
