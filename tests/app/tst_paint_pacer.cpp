// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "app/paint_pacer.h"

#include <QTest>

#include <optional>

using namespace std::chrono_literals;
using Wait = std::optional<std::chrono::milliseconds>;

// Registers the optional duration with the meta-type system so QTest::addColumn and QFETCH can
// carry it in a QVariant; an empty optional means no paint has happened yet.
Q_DECLARE_METATYPE(Wait)

class TestPaintPacer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void delay_data();
    void delay();
};

void TestPaintPacer::delay_data()
{
    QTest::addColumn<Wait>("sinceLastPaint");
    QTest::addColumn<int>("waitMs");

    // The rows expect the 200 ms busy interval less the time since the last paint, never below a
    // 16 ms frame; with no earlier paint, or 5 s since it, the frame wins.
    QTest::newRow("first change: the next frame") << Wait{} << 16;
    QTest::newRow("change after a quiet spell: the next frame") << Wait{5s} << 16;
    QTest::newRow("change right after a paint: waits out the busy interval") << Wait{0ms} << 200;
    // 150 ms after a paint leaves 200 − 150 = 50 ms.
    QTest::newRow("change during a flood: the rest of the busy interval") << Wait{150ms} << 50;
    // 195 ms would leave 5 ms, which is raised to the 16 ms frame.
    QTest::newRow("never sooner than a frame") << Wait{195ms} << 16;
}

void TestPaintPacer::delay()
{
    QFETCH(Wait, sinceLastPaint);
    QFETCH(int, waitMs);
    QCOMPARE(PaintPacer::delay(sinceLastPaint).count(), waitMs);
}

// No QApplication is built, since delay() is only called here as a static function.
QTEST_APPLESS_MAIN(TestPaintPacer)
#include "tst_paint_pacer.moc"
