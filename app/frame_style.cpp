// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "frame_style.h"

#include <QGroupBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Fusion's frame picture: a grey line at this opacity, one pixel inside the top-left corner.
const QColor kFusionFrameLine{117, 117, 117, 50};
// Fusion's gap between a group box's title and its frame.
constexpr int kTitleGap = 3;

} // namespace

FrameStyle::FrameStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

QColor FrameStyle::lineColour(const QColor &background)
{
    const qreal alpha = kFusionFrameLine.alphaF();
    auto blend = [alpha](qreal over, qreal under) { return over * alpha + under * (1 - alpha); };
    return QColor::fromRgbF(float(blend(kFusionFrameLine.redF(), background.redF())),
                            float(blend(kFusionFrameLine.greenF(), background.greenF())),
                            float(blend(kFusionFrameLine.blueF(), background.blueF())));
}

void FrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    if (element != PE_FrameGroupBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The frame starts below the title, as in Fusion; a box without a title keeps only the gap.
    const auto *box = qobject_cast<const QGroupBox *>(widget);
    const bool untitled = box && !box->isCheckable() && box->title().isEmpty();
    const int top = untitled ? kTitleGap
                             : qMax(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                    option->fontMetrics.height()) + kTitleGap;
    const QRect frame = option->rect.adjusted(1, top + 1, 0, 0);
    // Opaque, so that the lines take the raster engine's plain path; the corners stay open.
    const QLine lines[] = {
        {frame.left() + 1, frame.top(), frame.right() - 1, frame.top()},
        {frame.left() + 1, frame.bottom(), frame.right() - 1, frame.bottom()},
        {frame.left(), frame.top() + 1, frame.left(), frame.bottom() - 1},
        {frame.right(), frame.top() + 1, frame.right(), frame.bottom() - 1},
    };
    painter->save();
    painter->setPen(lineColour(option->palette.color(QPalette::Window)));
    painter->drawLines(lines, 4);
    painter->restore();
}
