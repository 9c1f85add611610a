// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <algorithm>
#include <chrono>

// The pauses between connection attempts: the first delay, doubling up to the longest, and back
// to the first after a connection that worked. A broker that refuses the password or the
// certificate is asked again at this pace, never in a tight loop.
class RetrySchedule
{
public:
    using Delay = std::chrono::milliseconds;
    static constexpr Delay kFirstDelay = std::chrono::seconds{1};
    static constexpr Delay kLongestDelay = std::chrono::seconds{60};

    constexpr RetrySchedule(Delay first = kFirstDelay, Delay longest = kLongestDelay)
        : m_first(std::max(first, Delay{1}))
        , m_longest(std::max(longest, m_first))
        , m_next(m_first)
    {
    }

    // The pause before the next attempt; the one after it will be twice as long.
    constexpr Delay next()
    {
        const Delay delay = m_next;
        m_next = std::min(m_next * 2, m_longest);
        return delay;
    }

    constexpr void reset() { m_next = m_first; }

private:
    Delay m_first;
    Delay m_longest;
    Delay m_next;
};
