// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "channel_model.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The instrument's firmware: what it makes of one command and what it says back. It knows nothing
// of the line; answers are texts without their carriage return.
class Instrument
{
public:
    enum class Command { Identify, Sample, Reset, Unknown };

    struct Reply
    {
        Command command = Command::Unknown;
        QList<QByteArray> lines;
    };

    Instrument(QByteArray name, QByteArray units, bool lowercase, quint32 seed, bool counting = false);

    Reply handle(QByteArrayView command);

    // A reading of every channel, as the answer to a sample request gives it.
    QList<QByteArray> sample();

    // One reading of channel 1..8 as the instrument writes it, "C0k=<value><units>".
    QByteArray channelLine(int channel);
    // Channel 1..8 reads a scripted value from now on (see ChannelModel::script).
    void scriptChannel(int channel, double start, double stepPerReading)
    {
        m_channels.script(channel, start, stepPerReading);
    }
    // The answer to the identify query: the application name.
    QByteArray identityLine() const { return styled(m_name); }

private:
    QByteArray styled(QByteArray line) const;

    QByteArray m_name;
    QByteArray m_units;
    bool m_lowercase = false;
    ChannelModel m_channels;
};
