#include "sampling_cycle.h"

#include "monitor_view.h"
#include "timing.h"
#include "value_text.h"

#include "device/commands.h"
#include "device/serial_link.h"

SamplingCycle::SamplingCycle(MonitorView &view, SerialLink &link, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_link(link)
{
    m_StTimer.setInterval(Timing::kSamplingTick);
    connect(&m_StTimer, &QTimer::timeout, this, &SamplingCycle::tick);
}

void SamplingCycle::applySampleTime(int sampleTime)
{
    m_sampleTime = sampleTime;
    if (sampleTime == 0)
        m_StTimer.stop();
    else if (sampleTime > 0)
        Timing::startIfStopped(m_StTimer);
}

void SamplingCycle::startAfterIdentity()
{
    if (m_sampleTime <= 0 || m_StTimer.isActive())
        return;
    m_STimerCount = m_sampleTime - 2;
    m_StTimer.start();
}

void SamplingCycle::stop()
{
    m_StTimer.stop();
}

void SamplingCycle::tick()
{
    const int releaseAt = m_sampleTime + Timing::kSamplingWindowTicks;
    // The sample time was lowered below a count that already ran past it: start a fresh cycle
    // rather than count on towards a limit that never matches.
    if (m_STimerCount > releaseAt)
        m_STimerCount = 0;

    const QString status = QLatin1String("STime:") + IntToText(m_sampleTime) + QLatin1String(" STimer:")
                           + IntToText(m_STimerCount);
    m_view.setStatusText(status);

    ++m_STimerCount;
    if (m_STimerCount == m_sampleTime) {
        m_view.setInputEnabled(false);
        m_view.setStatusColour(StatusColour::Sampling);
        m_link.SendCommand(Commands::SampleRequest);
    }
    if (m_STimerCount == releaseAt) {
        m_STimerCount = 0;
        m_view.setInputEnabled(true);
        m_view.setStatusColour(StatusColour::Ready);
    }
}
