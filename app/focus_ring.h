// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QColor>
#include <QFocusFrame>

// A ring around whichever control of one window has the keyboard focus, in a colour that stands
// out on the window's black and dark red: the style's own focus marks are a faint tint on a
// button and nothing but the caret on the frameless fields of the settings panel.
//
// It lives beside the focused control, as QFocusFrame does, so it belongs to the widgets of the
// window it serves and goes with them.
class FocusRing : public QFocusFrame
{
    Q_OBJECT

public:
    static inline const QColor kColour{255, 255, 0};

    // Follows the focus within `window`.
    explicit FocusRing(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_window;
};
