// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "message_builder.h"
#include "publish_settings.h"
#include "retry_schedule.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>

class MqttConnection;

// Publishes readings, stale flags and events to an MQTT broker, and says how the link stands.
//   <prefix>/status       retained: "online" once connected; "offline" after stop(), and as the
//                         last will, so a monitor killed or cut off reads "offline" too
//   <prefix>/channel/<n>  retained, every reading and every change to stale
//   <prefix>/event        not retained
//   <prefix>/alarm/<n>    retained, every change of the channel's alarm
//   homeassistant/sensor/... retained sensor configurations, with discovery "homeassistant"
//   <prefix>/alarm/<n>/ack   subscribed to only when the settings allow commands
// Every call returns at once: messages go to a network thread, and while the broker is away up to
// kMaxWaiting of them wait here. Beyond that the oldest readings are dropped, but on every
// (re)connection the latest value of every channel is sent again, so the broker's retained values
// are the latest even after it restarted without its store. Use it from one thread (the one it
// lives in); its signal comes on that thread.
class MqttPublisher : public QObject
{
    Q_OBJECT

public:
    enum class State { Off, Connecting, Connected, Failed };
    Q_ENUM(State)

    static constexpr int kMaxWaiting = 10000;
    // How long stop() waits for "offline" to reach the broker, and then for the connection to end
    // (the network thread gives the DISCONNECT half a second).
    static constexpr std::chrono::milliseconds kOfflineTimeout{1000};
    static constexpr std::chrono::milliseconds kDisconnectWait{700};
    // The client's refusals of messages are logged at most this often.
    static constexpr std::chrono::milliseconds kRefusalReportInterval{60 * 1000};

    struct ShownChannel
    {
        int number = 0;
        QString label;
    };

    explicit MqttPublisher(QObject *parent = nullptr);
    // Stops as stop() does, without emitting stateChanged.
    ~MqttPublisher() override;

    // Checks the settings and starts connecting (Connecting), stopping a running connection
    // first. With no URL it stays Off; with settings it cannot use it is Failed with the reason.
    // `baseName` names the monitor in the default topic prefix. True when it is connecting.
    bool start(const PublishSettings &settings, const QString &baseName);
    // Publishes "offline" where connected, waits for it at most kOfflineTimeout, disconnects
    // cleanly and ends the network thread, waiting at most kDisconnectWait for that. Messages still
    // waiting are dropped; every channel's latest value is kept for the next start(). Off
    // afterwards.
    void stop();
    // stop() done by `deadline`: what is not done then (the broker's acknowledgement of "offline",
    // the end of the network thread) is left behind with a log line.
    void stop(std::chrono::steady_clock::time_point deadline);

    // A reading of channel `channel` (as numbered on the topic), fresh.
    void publishReading(const QDateTime &time, int channel, float value, const QString &label);
    // The channel's last reading again, with "stale":true; nothing when it has none or is stale.
    void publishStale(int channel);
    void publishEvent(const QDateTime &time, const QString &event, std::optional<int> channel = std::nullopt);
    // Where the channel's alarm stands, retained; nothing removes it from the broker (and its
    // "problem" sensor, with discovery "homeassistant") once the channel has no limits. Sent again
    // on every (re)connection, like the readings.
    void publishAlarm(int channel, const std::optional<MessageBuilder::AlarmReport> &report);
    // The channels shown, for the discovery configurations (published with discovery
    // "homeassistant" only). Configurations of channels no longer shown are removed. Without a
    // sampling cycle the sensors never expire.
    void setDiscoveryChannels(const QList<ShownChannel> &channels,
                              std::optional<std::chrono::milliseconds> samplingCycle);

    State state() const { return m_state; }
    QString broker() const { return m_broker; } // e.g. "mqtts://broker.lab:8883"; no credentials
    QString reason() const { return m_reason; } // why Failed, or why Connecting again
    QString topicPrefix() const { return m_topicPrefix; } // of the last start() that got that far
    qint64 droppedCount() const { return m_dropped; } // messages dropped since construction

    // Pauses between connection attempts for the next start(); up to 1 s doubling to 60 s, drawn at
    // random below that, unless changed.
    void setRetrySchedule(const RetrySchedule &schedule) { m_retrySchedule = schedule; }

signals:
    void stateChanged(MqttPublisher::State state, const QString &broker, const QString &reason);
    // A message on "<prefix>/alarm/<n>/ack", heard only when the settings allow commands.
    void alarmAcknowledgeRequested(int channel);

private:
    enum class Kind { Reading, Event };
    struct Message
    {
        Kind kind;
        int channel; // readings only
        quint64 sequence;
        QByteArray topic;
        QByteArray payload;
        bool retain;
    };
    struct Latest
    {
        float value = 0;
        QString label;
        QDateTime time;
        bool stale = false;
        quint64 sequence = 0;
        bool waiting = false; // in m_queue, not yet handed to the client
    };

    void onConnected();
    void onAttemptFailed(const QString &reason, std::chrono::milliseconds retryIn);
    void onConnectionLost(const QString &reason, std::chrono::milliseconds retryIn);
    void onDelivered(int messageId);
    void onReceived(const QByteArray &topic, const QByteArray &payload);

    Message readingMessage(int channel, const Latest &latest) const;
    void enqueue(Message message);
    void dropOldest();
    void pump();
    void sendNow(const QByteArray &topic, const QByteArray &payload, bool retain);
    void publishDiscovery();
    void reportDrops();
    void reportRefusal(const QByteArray &topic);
    void setState(State state, const QString &broker, const QString &reason);

    std::unique_ptr<MqttConnection> m_connection;
    std::optional<MessageBuilder> m_builder;
    QString m_topicPrefix;
    bool m_discovery = false;
    RetrySchedule m_retrySchedule;

    State m_state = State::Off;
    QString m_broker;
    QString m_reason;

    std::deque<Message> m_queue;      // waiting, oldest first
    QSet<int> m_unacknowledged;       // handed to the client, not yet acknowledged by the broker
    std::map<int, Latest> m_latest;   // by channel
    quint64 m_nextSequence = 1;
    qint64 m_dropped = 0;
    qint64 m_unreportedDrops = 0;
    qint64 m_unreportedRefusals = 0;
    QElapsedTimer m_refusalReported; // invalid until the first refusal is logged

    QList<ShownChannel> m_shownChannels;
    std::optional<std::chrono::milliseconds> m_samplingCycle;
    QSet<int> m_discoveredChannels; // configurations published on this connection
    std::map<int, QByteArray> m_alarms; // each alarm's latest payload; empty: to be removed
    QSet<int> m_discoveredAlarms;       // alarm sensors configured on this connection
};
