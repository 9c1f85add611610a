// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "retry_schedule.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

class MosquittoLibrary;
struct mosquitto;

// One client of a broker through libmosquitto, on a network thread of its own. That thread
// connects, reads and writes; after a failed attempt or a lost connection it waits the retry
// schedule's pause and tries again, until close(). What happens there reaches the thread that
// owns this object through queued calls, so the signals are emitted there.
//
// The thread is ours rather than mosquitto_loop_start()'s because that loop gives up for good
// on a refused certificate and on a first connection that fails, and its back-off does not
// double; here every failure is reported and retried at the schedule's pace.
class MqttConnection : public QObject
{
    Q_OBJECT

public:
    // Messages handed to the library and not yet acknowledged by the broker, at most.
    static constexpr int kMaxUnacknowledged = 100;

    struct Options
    {
        QByteArray host;
        int port = 0;
        bool tls = false;
        QString caFile; // empty with tls: the system's authorities
        QByteArray username;
        QByteArray password;
        QByteArray willTopic; // the broker publishes the will, retained, when the link dies
        QByteArray willPayload;
        // Topics (filters) subscribed to on every connection; their messages come as received().
        QList<QByteArray> subscriptions;
        RetrySchedule retrySchedule;
    };

    explicit MqttConnection(QObject *parent = nullptr);
    ~MqttConnection() override;

    // Sets the client up and starts connecting. Returns an empty string, or why the client could
    // not be set up (the signals then never come).
    QString open(const Options &options);

    // Hands a retained or plain QoS 1 message to the library without waiting for the network.
    // Its id, which delivered() reports once the broker has it; nothing when the library refused
    // the message.
    std::optional<int> publish(const QByteArray &topic, const QByteArray &payload, bool retain);

    // Waits on the calling thread until the broker has acknowledged the message, at most `timeout`.
    bool waitForDelivery(int messageId, std::chrono::milliseconds timeout);

    // Disconnects cleanly where connected, and ends the network thread. The signals stop.
    void close();
    // close() that waits for the network thread only until `deadline`. When the thread is still
    // busy then (a name lookup or a broker that does not answer), the connection is left to end
    // on its own and deletes itself once it has: false then. The signals stop either way.
    static bool close(std::unique_ptr<MqttConnection> connection, std::chrono::steady_clock::time_point deadline);

signals:
    void connected();
    // No connection came about; the next attempt follows after `retryIn`.
    void attemptFailed(const QString &reason, std::chrono::milliseconds retryIn);
    // A working connection ended; the next attempt follows after `retryIn`.
    void connectionLost(const QString &reason, std::chrono::milliseconds retryIn);
    void delivered(int messageId);
    // A message on a subscribed topic. Retained ones are not passed on: they are old news that
    // the broker replays on every connection.
    void received(const QByteArray &topic, const QByteArray &payload);

private:
    struct AttemptEnd
    {
        bool wasConnected = false;
        QString reason;
    };
    struct ClientDeleter
    {
        void operator()(mosquitto *client) const;
    };

    // On the network thread.
    void run(std::stop_token stop);
    void askToClose();
    AttemptEnd attempt(std::stop_token stop, bool first);
    QString describe(int result, int errorNumber);
    static void onConnect(mosquitto *client, void *self, int code);
    static void onPublish(mosquitto *client, void *self, int messageId);
    static void onLog(mosquitto *client, void *self, int level, const char *text);
    static void onMessage(mosquitto *client, void *self, const struct mosquitto_message *message);

    const MosquittoLibrary *m_library = nullptr; // loaded by open()
    std::unique_ptr<mosquitto, ClientDeleter> m_client;
    QByteArray m_host;
    int m_port = 0;
    RetrySchedule m_retrySchedule;
    QList<QByteArray> m_subscriptions;
    std::atomic<bool> m_closing{false};
    std::mutex m_pauseMutex;
    std::condition_variable_any m_pause; // woken only by the stop request

    // The network thread's own.
    int m_connackCode = -1; // -1 until the broker answers the CONNECT

    std::mutex m_errorMutex; // the library logs on whichever thread calls it
    QString m_firstError;    // the first error it logged in this attempt

    std::mutex m_deliveryMutex;
    std::condition_variable m_deliveryChanged;
    std::deque<int> m_recentDeliveries;

    std::promise<void> m_threadEnding; // kept by the network thread once it needs nothing more
    std::future<void> m_threadEnded;
    bool m_leftBehind = false; // by close() with a deadline; the owner's thread only

    std::jthread m_thread; // last: it stops before the members it uses go away
};
