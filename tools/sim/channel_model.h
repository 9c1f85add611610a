// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QtGlobal>

#include <array>
#include <random>

// The eight measured quantities: each drifts along its own slow sine wave with a little noise on
// top. Time is counted in readings rather than seconds, so the same seed and the same sequence of
// commands give the same values however fast or slow the monitor asks.
class ChannelModel
{
public:
    static constexpr int kChannelCount = 8;

    // Drifting values, or with `counting` the number of readings taken of the channel since the
    // start or its last reset (1, 2, 3, ...), exact and free of noise.
    explicit ChannelModel(quint32 seed, bool counting = false);

    // Takes the next reading of channel 1..8.
    double read(int channel);

    // Makes the channel read close to zero from now on; it keeps drifting from there.
    void zero(int channel);

    // Makes the channel read `start` at its next reading and `stepPerReading` more at each one
    // after, free of noise.
    void script(int channel, double start, double stepPerReading);

private:
    struct Channel
    {
        double base = 0.0;
        double amplitude = 0.0;
        double periodReadings = 1.0;
        double phase = 0.0;
        double noise = 0.0;
        double offset = 0.0;
        qint64 readings = 0;
        bool scripted = false;
        double scriptStart = 0.0;
        double scriptStep = 0.0;
        qint64 scriptFrom = 0; // the readings before the script began
    };

    static double drift(const Channel &channel);

    double value(const Channel &channel) const;

    std::array<Channel, kChannelCount> m_channels{};
    std::mt19937 m_noise;
    bool m_counting = false;
};
