// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "test_subscriber.h"

#include "publish/mosquitto_library.h"

#include <QTest>
#include <QUuid>

#include <mosquitto.h>

namespace {
// Passed to mosquitto_connect.
constexpr int kKeepAliveSeconds = 60;

int timeoutMs(std::chrono::milliseconds timeout)
{
    return int(timeout.count());
}
} // namespace

// The marker topic carries a fresh UUID, so one subscriber's sync() never sees another's markers.
// `this` is the client's user data, which is how the static callbacks find this object.
// m_connected is false when either the connect or the start of the library's thread failed.
TestSubscriber::TestSubscriber(quint16 port, const QString &user, const QString &password)
    : m_marker("test-subscriber/" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces))
{
    MosquittoLibrary::load(); // initialises the library this helper links as well
    // No client id is given, with a clean session, so the library picks the id.
    m_client = mosquitto_new(nullptr, true, this);
    mosquitto_message_callback_set(m_client, &TestSubscriber::onMessage);
    mosquitto_subscribe_callback_set(m_client, &TestSubscriber::onSubscribe);
    // A user with an empty password sends no password at all.
    if (!user.isEmpty())
        mosquitto_username_pw_set(m_client, user.toUtf8().constData(),
                                  password.isEmpty() ? nullptr : password.toUtf8().constData());
    m_connected = mosquitto_connect(m_client, "127.0.0.1", port, kKeepAliveSeconds) == MOSQ_ERR_SUCCESS
        && mosquitto_loop_start(m_client) == MOSQ_ERR_SUCCESS;
}

// The library's thread is stopped only when it was started; the client is destroyed in every case.
TestSubscriber::~TestSubscriber()
{
    if (m_connected) {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
    }
    mosquitto_destroy(m_client);
}

// Waits until onSubscribe, on the library's thread, records the message id of this subscription.
// It returns false at once when not connected or when the library refused the request.
bool TestSubscriber::subscribe(const QByteArray &filter)
{
    int messageId = 0;
    if (!m_connected || mosquitto_subscribe(m_client, &messageId, filter.constData(), 1) != MOSQ_ERR_SUCCESS)
        return false;
    return QTest::qWaitFor(
        [&] {
            std::lock_guard lock(m_mutex);
            return m_subscriptions.contains(messageId);
        },
        timeoutMs(kTimeout));
}

// The token is new on every call, so a marker left from an earlier sync() cannot end the wait. The
// marker goes out at QoS 1 on the subscriber's own topic.
bool TestSubscriber::sync()
{
    if (!subscribe(m_marker))
        return false;
    const QByteArray token = QUuid::createUuid().toByteArray();
    if (mosquitto_publish(m_client, nullptr, m_marker.constData(), int(token.size()), token.constData(), 1, false)
        != MOSQ_ERR_SUCCESS)
        return false;
    return waitForPayload(m_marker, token);
}

// True means only that the library accepted the message, not that the broker has it; sync() is the
// way to wait for delivery.
bool TestSubscriber::publish(const QByteArray &topic, const QByteArray &payload, bool retain)
{
    return mosquitto_publish(m_client, nullptr, topic.constData(), int(payload.size()), payload.constData(), 1, retain)
           == MOSQ_ERR_SUCCESS;
}

// A copy taken under the lock, since onMessage appends from the library's thread.
QList<TestSubscriber::Message> TestSubscriber::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

// Exact topic match, not a filter; payloads keep their order of arrival.
QList<QByteArray> TestSubscriber::payloads(const QByteArray &topic) const
{
    QList<QByteArray> found;
    for (const Message &message : messages()) {
        if (message.topic == topic)
            found.append(message.payload);
    }
    return found;
}

// `done` is asked again with a fresh copy of the messages on each turn of the wait.
bool TestSubscriber::waitFor(const std::function<bool(const QList<Message> &)> &done,
                             std::chrono::milliseconds timeout) const
{
    return QTest::qWaitFor([&] { return done(messages()); }, timeoutMs(timeout));
}

bool TestSubscriber::waitForPayload(const QByteArray &topic, const QByteArray &payload,
                                    std::chrono::milliseconds timeout) const
{
    return waitFor(
        [&](const QList<Message> &messages) {
            return std::any_of(messages.begin(), messages.end(), [&](const Message &message) {
                return message.topic == topic && message.payload == payload;
            });
        },
        timeout);
}

// A fresh client gets the broker's retained messages on subscribing, and sync() makes sure all of
// them have arrived. Messages not marked retained are left out, and a later one for the same topic
// replaces an earlier one.
std::optional<QMap<QByteArray, QByteArray>> TestSubscriber::retained(quint16 port, const QByteArray &filter,
                                                                     const QString &user, const QString &password)
{
    TestSubscriber subscriber(port, user, password);
    if (!subscriber.subscribe(filter) || !subscriber.sync())
        return std::nullopt;
    QMap<QByteArray, QByteArray> found;
    for (const Message &message : subscriber.messages()) {
        if (message.retained)
            found.insert(message.topic, message.payload);
    }
    return found;
}

// Runs on the library's thread. Topic and payload are copied into byte arrays under the lock, with
// the length from the message, so a payload need not end in a zero byte.
void TestSubscriber::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *subscriber = static_cast<TestSubscriber *>(self);
    std::lock_guard lock(subscriber->m_mutex);
    subscriber->m_messages.append({QByteArray(message->topic),
                                   QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                                   message->retain});
}

// Records the id that subscribe() waits for.
void TestSubscriber::onSubscribe(mosquitto *, void *self, int messageId, int, const int *)
{
    auto *subscriber = static_cast<TestSubscriber *>(self);
    std::lock_guard lock(subscriber->m_mutex);
    subscriber->m_subscriptions.append(messageId);
}
