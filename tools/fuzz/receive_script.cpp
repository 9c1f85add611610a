// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "receive_script.h"

#include "fake_serial_component.h"

#include "acquisition/monitor.h"
#include "acquisition/timing.h"
#include "device/line_assembler.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

namespace {

enum class Step : std::uint8_t {
    Characters,      // a notification with arbitrary characters
    Run,             // one character repeated, up to past the longest line kept
    SearchTick,      // the search timer: open and identify
    SilenceTicks,    // search ticks until "No response!"
    SamplingTicks,   // the sampling timer, a few times
    PortFails,       // the device goes away under the open port
    OpenRefusal,     // the next opens fail with a number, or succeed again
    Reset,           // a RESET click, channel numbers out of range included
    SettingsOpened,  // the settings panel opens: sampling pauses
    kMaxValue = SettingsOpened
};

constexpr int kMaxSamplingTicks = 40;
constexpr std::size_t kShortRun = 4096;

} // namespace

ReceiveScript::ReceiveScript(Monitor &monitor, FakeSerialComponent &port)
    : m_monitor(monitor)
    , m_port(port)
{
}

void ReceiveScript::deliver(const char *chars, std::size_t count)
{
    count = std::min(count, kMaxReceivedBytes - m_received);
    // A closed port hears nothing; a notification without characters never comes.
    if (count == 0 || !m_port.isOpen())
        return;
    m_received += count;
    m_port.inject(QByteArrayView(chars, qsizetype(count)));
}

void ReceiveScript::run(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    m_monitor.search().searchTick();

    while (provider.remaining_bytes() > 0) {
        switch (provider.ConsumeEnum<Step>()) {
        case Step::Characters: {
            const std::string chars = provider.ConsumeRandomLengthString();
            deliver(chars.data(), chars.size());
            break;
        }
        case Step::Run: {
            // Either a short run or one that ends just before, at or just after the longest line
            // kept: the lengths in between cost time and find nothing new.
            const std::size_t count =
                provider.ConsumeBool()
                    ? provider.ConsumeIntegralInRange<std::size_t>(1, kShortRun)
                    : std::size_t(LineAssembler::kMaxLineLength) - 2 + provider.ConsumeIntegralInRange<std::size_t>(0, 4);
            const std::string run(count, provider.ConsumeIntegral<char>());
            deliver(run.data(), run.size());
            break;
        }
        case Step::SearchTick:
            m_monitor.search().searchTick();
            break;
        case Step::SilenceTicks:
            for (int n = 0; n <= Timing::kResponseTimeoutTicks; ++n)
                m_monitor.search().searchTick();
            break;
        case Step::SamplingTicks:
            for (int n = provider.ConsumeIntegralInRange(1, kMaxSamplingTicks); n > 0; --n)
                m_monitor.sampling().tick();
            break;
        case Step::PortFails:
            // The real component reports a failure of an open port only.
            if (m_port.isOpen())
                m_port.fail(provider.ConsumeIntegral<std::int16_t>());
            break;
        case Step::OpenRefusal:
            m_port.openError = {provider.ConsumeIntegral<std::int16_t>(), QStringLiteral("refused by the script")};
            break;
        case Step::Reset:
            m_monitor.resetChannel(provider.ConsumeIntegralInRange(-1, 10));
            break;
        case Step::SettingsOpened:
            m_monitor.settingsOpened();
            break;
        }
    }
}

bool ReceiveScript::nextValidLineIsHandled()
{
    m_port.openError = {};
    if (!m_port.isOpen())
        m_monitor.search().searchTick();
    if (!m_port.isOpen())
        return false;
    const bool first = m_monitor.value(2) != 2.5f;
    m_probeLine = first ? "C02=2.5" : "C02=-7.25";
    m_port.inject('\r' + m_probeLine + '\r');
    return m_monitor.value(2) == (first ? 2.5f : -7.25f);
}
