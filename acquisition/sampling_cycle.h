#pragma once

#include <QObject>
#include <QTimer>

class MonitorView;
class SerialLink;

// Asks the instrument for a reading on a fixed rhythm: a one-second count runs up to the sample
// time, the request goes out on the tick that reaches it, the window stays locked for the next
// eight ticks while the answers arrive, and the count starts again from 0.
class SamplingCycle : public QObject
{
    Q_OBJECT

public:
    SamplingCycle(MonitorView &view, SerialLink &link, QObject *parent = nullptr);

    // A new sample time from the settings: 0 stops the count, more starts it, less than 0 leaves
    // it as it is. The count itself is kept.
    void applySampleTime(int sampleTime);
    // The instrument identified itself: when the count is stopped, the first request follows two
    // ticks later.
    void startAfterIdentity();
    // The settings panel opened.
    void stop();

    bool isRunning() const { return m_StTimer.isActive(); }
    int count() const { return m_STimerCount; }

    // One step of the count; StTimer's tick.
    void tick();

private:
    MonitorView &m_view;
    SerialLink &m_link;
    QTimer m_StTimer;
    int m_sampleTime = 0;
    // Wider than the 16 bits of the sample time: the count runs to the sample time plus the
    // locked ticks, which may not fit 16 bits.
    int m_STimerCount = 0;
};
