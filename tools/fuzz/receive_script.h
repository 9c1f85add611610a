// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

class FakeSerialComponent;
class Monitor;

// Plays arbitrary bytes to a running monitor as the serial port and the timers would: runs of
// received characters in notifications of any size, search, silence and sampling ticks, a port
// that fails or refuses to open, RESET clicks and the settings panel opening. Every step is one
// the monitor can meet in the field, in any order.
class ReceiveScript
{
public:
    // Received characters per input at the most: enough to pass LineAssembler::kMaxLineLength a
    // few times, few enough to keep an input in the millisecond range.
    static constexpr std::size_t kMaxReceivedBytes = 1024 * 1024;

    ReceiveScript(Monitor &monitor, FakeSerialComponent &port);

    // The monitor has started; the first search tick opens the port, then the steps follow.
    void run(const std::uint8_t *data, std::size_t size);

    // Ends whatever partial line the steps left, then delivers one valid channel line on an open
    // port, with a value channel 2 does not hold yet; true when that value arrived. Whatever came
    // before must not keep the monitor from handling the next good line.
    bool nextValidLineIsHandled();

    // The channel line nextValidLineIsHandled() sent last, without its carriage return.
    const QByteArray &probeLine() const { return m_probeLine; }

private:
    void deliver(const char *chars, std::size_t count);

    Monitor &m_monitor;
    FakeSerialComponent &m_port;
    std::size_t m_received = 0;
    QByteArray m_probeLine;
};
