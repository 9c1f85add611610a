// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QProxyStyle>

// The Fusion style, with group-box frames drawn as lines. Fusion draws each frame by stretching a
// picture of one: the first frame loads Qt's image plugins to read it, and every frame after that is
// blended on the thread pool, which cost a window of group boxes several milliseconds before its
// first paint. The lines lie where Fusion's picture puts them, in the colour it gives over the
// frame's own background.
class FrameStyle : public QProxyStyle
{
    Q_OBJECT

public:
    FrameStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // The frame's line colour over `background`.
    static QColor lineColour(const QColor &background);
};
