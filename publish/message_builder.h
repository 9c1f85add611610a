// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

// The topics under one prefix and the bytes published to them:
//   <prefix>/status        "online" / "offline"
//   <prefix>/channel/<n>   {"time":"2026-12-13T13:03:05.123Z","value":12.5,"label":"Flow","stale":false}
//   <prefix>/event         {"time":"...","event":"found KVD7351"} with "channel":<n> where it has one
//   <prefix>/alarm/<n>     {"state":"high","acknowledged":false,"no_data":false,"priority":"alarm",
//                           "limit":40,"value":41.5,"since":"2026-12-13T13:03:05.123Z"}
//   homeassistant/sensor/<node>/channel_<n>/config   a sensor configuration for that system
//   homeassistant/binary_sensor/<node>/alarm_<n>/config   a "problem" sensor of the channel's alarm
class MessageBuilder
{
public:
    // Where a channel's alarm stands, in the words the broker gets.
    struct AlarmReport
    {
        QString state; // "normal", "high" or "low": beyond which limit the value is held to be
        bool acknowledged = true; // false while the alarm waits for an acknowledgement
        bool noData = false;      // the channel has no usable value while in alarm
        QString priority;         // "warning" or "alarm"
        std::optional<double> limit;
        std::optional<float> value; // the last usable value
        std::optional<QDateTime> since; // when the state last changed in this run
    };

    static constexpr QByteArrayView kOnline = "online";
    static constexpr QByteArrayView kOffline = "offline";

    explicit MessageBuilder(const QString &topicPrefix);

    QByteArray statusTopic() const;
    QByteArray channelTopic(int channel) const;
    QByteArray eventTopic() const;
    QByteArray discoveryTopic(int channel) const;
    QByteArray alarmTopic(int channel) const;
    QByteArray alarmDiscoveryTopic(int channel) const;

    // Times in UTC with milliseconds; the value as the shortest text that reads back to the same
    // float, or null when it is not a number JSON can hold.
    static QByteArray readingPayload(const QDateTime &time, float value, const QString &label, bool stale);
    static QByteArray eventPayload(const QDateTime &time, const QString &event, std::optional<int> channel);
    // A sensor that reads the channel's topic and is available while the status is "online". With
    // a sampling cycle its value expires after three cycles without a reading.
    QByteArray discoveryPayload(int channel, const QString &label,
                                std::optional<std::chrono::milliseconds> samplingCycle) const;
    static QByteArray alarmPayload(const AlarmReport &report);
    // A binary sensor of device class "problem" that is on while the channel's alarm is not normal.
    QByteArray alarmDiscoveryPayload(int channel, const QString &label) const;

private:
    // What every sensor configuration holds: its names, its state, and its availability.
    QJsonObject discoveryCommon(const QString &name, const QString &uniqueId, const QByteArray &stateTopic) const;

    QByteArray m_prefix;
    QString m_node; // the prefix as a discovery node and unique id: letters, digits, "_" and "-"
};
