// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "app/frame_style.h"

#include <QGroupBox>
#include <QImage>
#include <QPalette>
#include <QStyleFactory>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

// FrameStyle draws group-box frames itself, and must draw them as Fusion does.
class TestFrameStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framesLieWhereFusionDrawsThem_data();
    void framesLieWhereFusionDrawsThem();
};

namespace {

QImage render(QStyle *style, const QString &title, const QColor &background, const QColor &text)
{
    QGroupBox box(title);
    box.setStyle(style);
    box.resize(134, 134);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    box.setPalette(palette);
    box.setAutoFillBackground(true);
    QImage image(box.size(), QImage::Format_RGB32);
    box.render(&image);
    return image;
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

void TestFrameStyle::framesLieWhereFusionDrawsThem_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");

    QTest::newRow("titled, on black") << QStringLiteral("K01:") << QColor(0, 0, 0) << QColor(255, 255, 192);
    QTest::newRow("titled, on dark red") << QStringLiteral("Settings:") << QColor(192, 0, 0) << QColor(255, 255, 255);
    QTest::newRow("untitled, on light grey") << QString() << QColor(224, 224, 224) << QColor(0, 0, 0);
}

void TestFrameStyle::framesLieWhereFusionDrawsThem()
{
    QFETCH(QString, title);
    QFETCH(QColor, background);
    QFETCH(QColor, text);

    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    FrameStyle frameStyle;
    const QImage expected = render(fusion.get(), title, background, text);
    const QImage actual = render(&frameStyle, title, background, text);

    // Fusion's picture softens the corners and lays a faint shadow just inside the line, which
    // shows only on light backgrounds; beyond that, every pixel is the same.
    constexpr int kShading = 16;
    int framePixels = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            const QRgb got = actual.pixel(x, y);
            QVERIFY2(channelDistance(want, got) <= kShading,
                     qPrintable(QStringLiteral("pixel (%1, %2): %3 where Fusion has %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(got, 6, 16, QLatin1Char('0'))
                                    .arg(want, 6, 16, QLatin1Char('0'))));
            if (got == FrameStyle::lineColour(background).rgb())
                ++framePixels;
        }
    }
    // The frame is there: four sides of a box of 134 pixels, less the title's room.
    QVERIFY2(framePixels > 4 * 100, qPrintable(QString::number(framePixels)));
}

QTEST_MAIN(TestFrameStyle)
#include "tst_frame_style.moc"
