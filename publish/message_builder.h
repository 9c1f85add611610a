// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// The topics under one prefix and the bytes published to them:
//   <prefix>/status        "online" / "offline"
//   <prefix>/channel/<n>   {"time":"2026-12-13T13:03:05.123Z","value":12.5,"label":"Flow","stale":false}
//   <prefix>/event         {"time":"...","event":"found KVD7351"} with "channel":<n> where it has one
//   homeassistant/sensor/<node>/channel_<n>/config   a sensor configuration for that system
class MessageBuilder
{
public:
    static constexpr QByteArrayView kOnline = "online";
    static constexpr QByteArrayView kOffline = "offline";

    explicit MessageBuilder(const QString &topicPrefix);

    QByteArray statusTopic() const;
    QByteArray channelTopic(int channel) const;
    QByteArray eventTopic() const;
    QByteArray discoveryTopic(int channel) const;

    // Times in UTC with milliseconds; the value as the shortest text that reads back to the same
    // float, or null when it is not a number JSON can hold.
    static QByteArray readingPayload(const QDateTime &time, float value, const QString &label, bool stale);
    static QByteArray eventPayload(const QDateTime &time, const QString &event, std::optional<int> channel);
    // A sensor that reads the channel's topic and is available while the status is "online". With
    // a sampling cycle its value expires after three cycles without a reading.
    QByteArray discoveryPayload(int channel, const QString &label,
                                std::optional<std::chrono::milliseconds> samplingCycle) const;

private:
    QByteArray m_prefix;
    QString m_node; // the prefix as a discovery node and unique id: letters, digits, "_" and "-"
};
