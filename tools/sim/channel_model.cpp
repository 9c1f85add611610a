// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "channel_model.h"

#include <cmath>
#include <numbers>

namespace {

// A channel never comes near zero on its own (it swings by at most a twentieth of its base, which
// is at least 5), so a value near zero shows that a reset took effect. The period is long enough that one
// reading moves a channel by well under a unit, which keeps a reset channel near zero afterwards.
constexpr double kMinBase = 5.0;
constexpr double kMaxBase = 50.0;
constexpr double kMinSwing = 0.02; // amplitude as a share of the base
constexpr double kMaxSwing = 0.05;
constexpr double kMinPeriodReadings = 60.0;
constexpr double kMaxPeriodReadings = 240.0;
constexpr double kNoiseShare = 0.005; // noise as a share of the base

// The noise is drawn from its own stream so that the drift parameters stay put when the order of
// readings changes.
constexpr quint32 kNoiseStream = 0x9e3779b9u;

} // namespace

ChannelModel::ChannelModel(quint32 seed, bool counting)
    : m_noise(seed ^ kNoiseStream)
    , m_counting(counting)
{
    std::mt19937 parameters(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (Channel &channel : m_channels) {
        channel.base = kMinBase + (kMaxBase - kMinBase) * unit(parameters);
        channel.amplitude = channel.base * (kMinSwing + (kMaxSwing - kMinSwing) * unit(parameters));
        channel.periodReadings =
            kMinPeriodReadings + (kMaxPeriodReadings - kMinPeriodReadings) * unit(parameters);
        channel.phase = 2.0 * std::numbers::pi * unit(parameters);
        channel.noise = channel.base * kNoiseShare;
    }
}

double ChannelModel::drift(const Channel &channel)
{
    const double angle =
        2.0 * std::numbers::pi * double(channel.readings) / channel.periodReadings + channel.phase;
    return channel.base + channel.amplitude * std::sin(angle);
}

double ChannelModel::value(const Channel &channel) const
{
    if (channel.scripted)
        return channel.scriptStart + channel.scriptStep * double(channel.readings - channel.scriptFrom - 1);
    return m_counting ? double(channel.readings) : drift(channel);
}

void ChannelModel::script(int channel, double start, double stepPerReading)
{
    Q_ASSERT(channel >= 1 && channel <= kChannelCount);
    Channel &c = m_channels[std::size_t(channel - 1)];
    c.scripted = true;
    c.scriptStart = start;
    c.scriptStep = stepPerReading;
    c.scriptFrom = c.readings;
    c.offset = 0.0;
}

double ChannelModel::read(int channel)
{
    Q_ASSERT(channel >= 1 && channel <= kChannelCount);
    Channel &c = m_channels[std::size_t(channel - 1)];
    ++c.readings;
    if (m_counting || c.scripted)
        return value(c) - c.offset;
    std::uniform_real_distribution<double> noise(-c.noise, c.noise);
    return value(c) - c.offset + noise(m_noise);
}

void ChannelModel::zero(int channel)
{
    Q_ASSERT(channel >= 1 && channel <= kChannelCount);
    Channel &c = m_channels[std::size_t(channel - 1)];
    c.offset = value(c);
}
