// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "sampling_cycle.h"

#include "monitor_view.h"
#include "timing.h"

#include "device/commands.h"
#include "device/serial_link.h"

SamplingCycle::SamplingCycle(MonitorView &view, SerialLink &link, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_link(link)
{
    m_samplingTimer.setInterval(Timing::kSamplingTick);
    m_samplingTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_samplingTimer, &QTimer::timeout, this, &SamplingCycle::tick);
}

void SamplingCycle::setDrivenByHand(bool byHand)
{
    m_samplingTimer.setInterval(byHand ? Timing::kDrivenByHand : Timing::kSamplingTick);
}

void SamplingCycle::applySampleTime(int sampleTime)
{
    m_sampleTime = sampleTime;
    if (sampleTime == 0)
        stop();
    else if (sampleTime > 0)
        Timing::startIfStopped(m_samplingTimer);
}

void SamplingCycle::instrumentIdentified()
{
    if (m_sampleTime <= 0) {
        m_link.sendCommand(Commands::kSampleRequest);
        return;
    }
    if (m_samplingTimer.isActive())
        return;
    m_count = m_sampleTime - 2;
    m_samplingTimer.start();
}

void SamplingCycle::stop()
{
    m_samplingTimer.stop();
    // Only the count's own release would unlock the window, and a stopped count never gets there.
    lockInput(false);
}

void SamplingCycle::lockInput(bool locked)
{
    if (locked == m_inputLocked)
        return;
    m_inputLocked = locked;
    m_view.setInputEnabled(!locked);
}

void SamplingCycle::tick()
{
    const int releaseAt = m_sampleTime + Timing::kSamplingWindowTicks;
    // The sample time was lowered below a count that already ran past it: start a fresh cycle
    // rather than count on towards a limit that never matches.
    if (m_count > releaseAt)
        m_count = 0;

    m_view.showStatus(StatusReport::samplingCount(QLatin1String("STime:") + QString::number(m_sampleTime)
                                                  + QLatin1String(" STimer:") + QString::number(m_count)));

    ++m_count;
    if (m_count == m_sampleTime) {
        lockInput(true);
        m_view.showStatus(StatusReport::samplingPhase(StatusColour::Sampling));
        m_link.sendCommand(Commands::kSampleRequest);
    }
    if (m_count == releaseAt) {
        m_count = 0;
        lockInput(false);
        m_view.showStatus(StatusReport::samplingPhase(StatusColour::Ready));
    }
}
