// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "instrument.h"

namespace {

// The firmware's own command texts. They are kept here rather than taken from the monitor's
// headers so that a mistake on the monitor's side shows up as an ignored command instead of being
// agreed with.
constexpr QByteArrayView kIdentify{"I?"};
constexpr QByteArrayView kSample{"RKA"};
constexpr int kResettableChannels = 4;
constexpr int kValueDecimals = 3;

// "C0k=0" for k = 1..4 gives k; anything else gives 0.
int resetChannel(QByteArrayView command)
{
    if (command.size() != 5 || !command.startsWith("C0") || !command.endsWith("=0"))
        return 0;
    const int channel = command.at(2) - '0';
    return channel >= 1 && channel <= kResettableChannels ? channel : 0;
}

} // namespace

Instrument::Instrument(QByteArray name, QByteArray units, bool lowercase, quint32 seed, bool counting)
    : m_name(std::move(name))
    , m_units(std::move(units))
    , m_lowercase(lowercase)
    , m_channels(seed, counting)
{
}

Instrument::Reply Instrument::handle(QByteArrayView command)
{
    if (command == kIdentify)
        return {Command::Identify, {styled(m_name)}};

    if (command == kSample)
        return {Command::Sample, sample()};

    if (const int channel = resetChannel(command); channel != 0) {
        m_channels.zero(channel);
        return {Command::Reset, {}};
    }

    return {};
}

QList<QByteArray> Instrument::sample()
{
    QList<QByteArray> lines;
    for (int channel = 1; channel <= ChannelModel::kChannelCount; ++channel)
        lines.append(channelLine(channel));
    return lines;
}

QByteArray Instrument::channelLine(int channel)
{
    QByteArray line = "C0" + QByteArray::number(channel) + '=';
    line += QByteArray::number(m_channels.read(channel), 'f', kValueDecimals);
    line += m_units;
    return styled(std::move(line));
}

QByteArray Instrument::styled(QByteArray line) const
{
    return m_lowercase ? std::move(line).toLower() : line;
}
