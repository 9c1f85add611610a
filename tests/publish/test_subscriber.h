// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

struct mosquitto;

// A libmosquitto client on 127.0.0.1 that subscribes and keeps everything that arrives, in
// order, for a test to look at. Its network loop runs on the library's own thread; the waits
// turn the test's event loop, so the publisher under test goes on working meanwhile.
class TestSubscriber
{
public:
    static constexpr auto kTimeout = std::chrono::seconds{10};

    struct Message
    {
        QByteArray topic;
        QByteArray payload;
        bool retained = false;
    };

    explicit TestSubscriber(quint16 port, const QString &user = {}, const QString &password = {});
    ~TestSubscriber();
    TestSubscriber(const TestSubscriber &) = delete;
    TestSubscriber &operator=(const TestSubscriber &) = delete;

    // Connects where not connected yet, subscribes (QoS 1) and waits for the broker to confirm.
    bool subscribe(const QByteArray &filter);
    // Publishes a marker and waits until it comes back: what the broker had for this subscriber
    // before it, retained messages included, has arrived then.
    bool sync();
    // Publishes a message (QoS 1) as another client of the broker would; false when the library
    // refused it.
    bool publish(const QByteArray &topic, const QByteArray &payload, bool retain = false);

    QList<Message> messages() const;
    QList<QByteArray> payloads(const QByteArray &topic) const;
    // Waits until `done` holds for the messages so far.
    bool waitFor(const std::function<bool(const QList<Message> &)> &done,
                 std::chrono::milliseconds timeout = kTimeout) const;
    bool waitForPayload(const QByteArray &topic, const QByteArray &payload,
                        std::chrono::milliseconds timeout = kTimeout) const;

    // The retained messages under `filter`, by topic, as the broker holds them now.
    static std::optional<QMap<QByteArray, QByteArray>> retained(quint16 port, const QByteArray &filter,
                                                                const QString &user = {},
                                                                const QString &password = {});

private:
    static void onMessage(mosquitto *client, void *self, const struct mosquitto_message *message);
    static void onSubscribe(mosquitto *client, void *self, int messageId, int count, const int *grantedQos);

    mosquitto *m_client = nullptr;
    bool m_connected = false;
    QByteArray m_marker;
    mutable std::mutex m_mutex;
    QList<Message> m_messages;
    QList<int> m_subscriptions; // confirmed message ids
};
