// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QObject>
#include <QTimer>

class MonitorView;
class SerialLink;

// Asks the instrument for a reading on a fixed rhythm: a one-second count runs up to the sample
// time, the request goes out on the tick that reaches it, the window stays locked for the next
// eight ticks while the answers arrive, and the count starts again from 0. With a sample time of
// 0 there is no rhythm: each identification of the instrument asks for one reading instead.
class SamplingCycle : public QObject
{
    Q_OBJECT

public:
    SamplingCycle(MonitorView &view, SerialLink &link, QObject *parent = nullptr);

    // A new sample time from the settings: 0 stops the count, more starts it, less than 0 leaves
    // it as it is. The count itself is kept.
    void applySampleTime(int sampleTime);
    // The instrument identified itself: with a sample time, a stopped count starts two ticks
    // before the request; without one, a reading is requested at once.
    void instrumentIdentified();
    // Stops the count (the settings panel opened); a locked window is released.
    void stop();

    // For tests that call tick() themselves: the count still starts and stops, but its timer never
    // fires by itself.
    void setDrivenByHand(bool byHand);

    bool isRunning() const { return m_samplingTimer.isActive(); }
    int count() const { return m_count; }

    // One step of the count; the sampling timer's tick.
    void tick();

private:
    void lockInput(bool locked);

    MonitorView &m_view;
    SerialLink &m_link;
    QTimer m_samplingTimer;
    int m_sampleTime = 0;
    // Wider than the 16 bits of the sample time: the count runs to the sample time plus the
    // locked ticks, which may not fit 16 bits.
    int m_count = 0;
    bool m_inputLocked = false;
};
