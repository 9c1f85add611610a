// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <functional>

// The pauses between connection attempts. A ceiling starts at the first delay and doubles up to
// the longest, back to the first after a connection that worked; each pause is drawn anywhere
// from 1 ms up to the ceiling ("full jitter"), so that monitors cut off together by a broker's
// restart come back spread out instead of all in the same second. A broker that refuses the
// password or the certificate is asked again at this pace, never in a tight loop.
class RetrySchedule
{
public:
    using Delay = std::chrono::milliseconds;
    // A whole number from 1 to `highest`, both included.
    using Draw = std::function<qint64(qint64 highest)>;

    static constexpr Delay kFirstDelay = std::chrono::seconds{1};
    static constexpr Delay kLongestDelay = std::chrono::seconds{60};

    RetrySchedule(Delay first = kFirstDelay, Delay longest = kLongestDelay, Draw draw = {})
        : m_first(std::max(first, Delay{1}))
        , m_longest(std::max(longest, m_first))
        , m_ceiling(m_first)
        , m_draw(draw ? std::move(draw) : Draw(&drawAtRandom))
    {
    }

    // Always the ceiling: the same pauses every time, for tests that count them.
    static qint64 drawHighest(qint64 highest) { return highest; }
    static qint64 drawAtRandom(qint64 highest) { return 1 + QRandomGenerator::global()->bounded(highest); }

    // The pause before the next attempt; the ceiling of the one after it is twice as high.
    Delay next()
    {
        const Delay ceiling = m_ceiling;
        m_ceiling = std::min(m_ceiling * 2, m_longest);
        return Delay{std::clamp<qint64>(m_draw(ceiling.count()), 1, ceiling.count())};
    }

    void reset() { m_ceiling = m_first; }

private:
    Delay m_first;
    Delay m_longest;
    Delay m_ceiling;
    Draw m_draw;
};
