// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QElapsedTimer>

#include <chrono>
#include <optional>

// The bookkeeping of one flood: how many lines remain, how much went out and how long it took.
class FloodRun
{
public:
    enum class State { Waiting, Running, AllQueued, Reported };

    explicit FloodRun(std::optional<qint64> lineLimit);

    State state() const { return m_state; }
    void start();

    // Lines still to be generated (a very large number for an unlimited flood).
    qint64 remainingLines() const;

    // Counts a batch handed to the port; the clock starts with the first one.
    void record(qint64 lines, qint64 bytes);

    // The summary for standard output, "flood: lines=... bytes=... seconds=...
    // longest-blocked-write-ms=..."; marks the run as reported.
    QByteArray report(std::chrono::nanoseconds longestBlockedWrite);

private:
    std::optional<qint64> m_lineLimit;
    State m_state = State::Waiting;
    qint64 m_lines = 0;
    qint64 m_bytes = 0;
    QElapsedTimer m_clock;
};
