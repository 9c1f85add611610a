#include "focus_ring.h"

#include <QApplication>
#include <QPainter>

FocusRing::FocusRing(QWidget *window)
    : QFocusFrame(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("focusRing"));
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        setWidget(now && m_window->isAncestorOf(now) ? now : nullptr);
    });
}

void FocusRing::paintEvent(QPaintEvent *)
{
    // The frame's mask leaves only the ring around the control to paint.
    QPainter painter(this);
    painter.fillRect(rect(), kColour);
}
