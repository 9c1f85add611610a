// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <iterator>

// The window's fonts and colours in one place.
namespace Look {

// The two faces the window was drawn with: "MS Sans Serif" and "Arial".
enum class Face { SansSerif, Arial };

// The face in the given size. Where a face is not installed, the first installed metric-compatible
// one stands in, so that the window keeps its layout. Where neither is installed, as on most Linux
// systems, both resolve to the same family and share its font engines.
QFont font(Face face, qreal pointSize, bool bold = false);

// Colours a widget: `background` fills it (when valid), `foreground` is its text.
inline void paint(QWidget *widget, const QColor &background, const QColor &foreground = {})
{
    QPalette palette = widget->palette();
    if (background.isValid()) {
        widget->setAutoFillBackground(true);
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::Base, background);
        palette.setColor(QPalette::Button, background);
    }
    if (foreground.isValid()) {
        palette.setColor(QPalette::WindowText, foreground);
        palette.setColor(QPalette::Text, foreground);
        palette.setColor(QPalette::ButtonText, foreground);
    }
    widget->setPalette(palette);
}

// A button in the system's own colours, whatever its frame is painted in.
inline void plainButton(QWidget *button)
{
    const QPalette system = QApplication::palette();
    QPalette palette = button->palette();
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::ButtonText, QPalette::Window, QPalette::WindowText})
        palette.setColor(role, system.color(role)); // set one by one: only set roles stop inheritance
    button->setPalette(palette);
}

inline const QColor kBlack{0, 0, 0};
inline const QColor kWhite{255, 255, 255};
inline const QColor kLightGrey{224, 224, 224};
inline const QColor kLightYellow{255, 255, 192};
inline const QColor kYellow{255, 255, 0};
inline const QColor kMagenta{255, 0, 255};
inline const QColor kDarkRed{192, 0, 0};
// The frames and marks of alarms by priority: both stand out on the channel frames' light yellow.
inline const QColor kAlarmColour = kDarkRed;
inline const QColor kWarningColour{192, 96, 0};
// The usual colour of an inactive window's title bar; Qt's palette has no role for it.
inline const QColor kInactiveTitle{191, 205, 219};

// The colour of a channel's values, wherever they are drawn: red, cyan, yellow and green for the
// shown channels, repeated for the hidden ones.
inline QColor channelColour(int channel)
{
    static const QColor colours[] = {{255, 0, 0}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0}};
    return colours[std::size_t(channel - 1) % std::size(colours)];
}

} // namespace Look
