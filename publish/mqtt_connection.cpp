// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "mqtt_connection.h"

#include "mosquitto_library.h"

#include <QFile>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <csignal>
#include <pthread.h>
#endif

namespace {
using namespace std::chrono_literals;

constexpr int kKeepAliveSeconds = 30; // a monitor cut off reads "offline" about 45 s later
constexpr int kLoopTimeoutMs = 1000;  // the library wakes earlier when there is something to send
constexpr int kClosingLoopTimeoutMs = 50;
constexpr auto kConnectTimeout = 10s; // for an answer to the CONNECT
// For the DISCONNECT to go out: with the wait for "offline" before it, a monitor told to end
// is done with the broker within about 1.5 s.
constexpr auto kCloseTimeout = 500ms;
constexpr std::size_t kRecentDeliveries = 1024;

// A write to a connection the broker has dropped raises SIGPIPE, whose default action ends the
// process. Blocked on the network thread, which does all the writing, it only fails the write.
void blockBrokenPipeSignal()
{
#ifdef Q_OS_UNIX
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
#endif
}

QString describeRefusal(const MosquittoLibrary &library, int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("The broker refused the connection: it does not speak MQTT 3.1.1.");
    case 2:
        return QStringLiteral("The broker refused the client identifier.");
    case 3:
        return QStringLiteral("The broker refused the connection: it is unavailable.");
    case 4:
        return QStringLiteral("The broker refused the user name or the password.");
    case 5:
        return QStringLiteral("The broker refused the connection: not authorised; check the user name and the "
                              "password.");
    default:
        return QStringLiteral("The broker refused the connection: %1").arg(QString::fromUtf8(library.connackString(code)));
    }
}
} // namespace

void MqttConnection::ClientDeleter::operator()(mosquitto *client) const
{
    // A client exists only once the library is loaded.
    MosquittoLibrary::load()->destroy(client);
}

MqttConnection::MqttConnection(QObject *parent)
    : QObject(parent)
{
}

MqttConnection::~MqttConnection()
{
    close();
}

QString MqttConnection::open(const Options &options)
{
    Q_ASSERT(!m_client);
    QString error;
    m_library = MosquittoLibrary::load(&error);
    if (!m_library)
        return error;
    m_client.reset(m_library->newClient(nullptr, true, this));
    if (!m_client)
        return QStringLiteral("The MQTT client could not be created.");
    mosquitto *client = m_client.get();
    // Our own thread runs the network loop; publish() only queues for it.
    m_library->threadedSet(client, true);
    m_library->maxInflightMessagesSet(client, kMaxUnacknowledged);
    m_library->connectCallbackSet(client, &MqttConnection::onConnect);
    m_library->publishCallbackSet(client, &MqttConnection::onPublish);
    m_library->logCallbackSet(client, &MqttConnection::onLog);
    m_library->messageCallbackSet(client, &MqttConnection::onMessage);
    m_subscriptions = options.subscriptions;

    if (options.tls) {
        const int result = options.caFile.isEmpty()
            ? m_library->intOption(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
            : m_library->tlsSet(client, QFile::encodeName(options.caFile).constData(), nullptr, nullptr, nullptr,
                                  nullptr);
        if (result != MOSQ_ERR_SUCCESS)
            return QStringLiteral("TLS could not be set up: %1").arg(QString::fromUtf8(m_library->strerror(result)));
    }
    if (!options.username.isEmpty()) {
        const int result = m_library->usernamePasswordSet(
            client, options.username.constData(), options.password.isEmpty() ? nullptr : options.password.constData());
        if (result != MOSQ_ERR_SUCCESS)
            return QStringLiteral("The user name could not be set: %1").arg(QString::fromUtf8(m_library->strerror(result)));
    }
    // Set before the first CONNECT, so that even a monitor killed during its first connection
    // leaves the will behind.
    if (!options.willTopic.isEmpty()) {
        const int result = m_library->willSet(client, options.willTopic.constData(), int(options.willPayload.size()),
                                              options.willPayload.constData(), 1, true);
        if (result != MOSQ_ERR_SUCCESS)
            return QStringLiteral("The last will could not be set: %1").arg(QString::fromUtf8(m_library->strerror(result)));
    }

    m_host = options.host;
    m_port = options.port;
    m_retrySchedule = options.retrySchedule;
    m_closing = false;
    m_threadEnded = m_threadEnding.get_future();
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
    return {};
}

std::optional<int> MqttConnection::publish(const QByteArray &topic, const QByteArray &payload, bool retain)
{
    if (!m_client || m_closing)
        return std::nullopt;
    int messageId = 0;
    const int result = m_library->publish(m_client.get(), &messageId, topic.constData(), int(payload.size()),
                                         payload.constData(), 1, retain);
    // Without a connection the library keeps a QoS 1 message and sends it after reconnecting.
    if (result != MOSQ_ERR_SUCCESS && result != MOSQ_ERR_NO_CONN)
        return std::nullopt;
    return messageId;
}

bool MqttConnection::waitForDelivery(int messageId, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_deliveryMutex);
    return m_deliveryChanged.wait_for(lock, timeout, [&] {
        return std::find(m_recentDeliveries.begin(), m_recentDeliveries.end(), messageId) != m_recentDeliveries.end();
    });
}

void MqttConnection::close()
{
    if (!m_thread.joinable())
        return;
    askToClose();
    m_thread.join();
}

bool MqttConnection::close(std::unique_ptr<MqttConnection> connection, std::chrono::steady_clock::time_point deadline)
{
    if (!connection->m_thread.joinable())
        return true;
    connection->askToClose();
    if (connection->m_threadEnded.wait_until(deadline) == std::future_status::ready) {
        connection->m_thread.join();
        return true;
    }
    // Nobody hears of it any more; run() deletes it from this thread once it is done.
    connection->disconnect();
    connection->m_leftBehind = true;
    connection.release();
    return false;
}

void MqttConnection::askToClose()
{
    if (m_closing)
        return;
    m_closing = true;
    // Queues the DISCONNECT and wakes the network loop; without a connection it does nothing. The
    // client is there until the stop request below.
    m_library->disconnect(m_client.get());
    m_thread.request_stop();
}

void MqttConnection::run(std::stop_token stop)
{
    blockBrokenPipeSignal();
    RetrySchedule retry = m_retrySchedule;
    bool first = true;
    while (!stop.stop_requested() && !m_closing) {
        const AttemptEnd ending = attempt(stop, first);
        first = false;
        if (stop.stop_requested() || m_closing)
            break;
        if (ending.wasConnected)
            retry.reset();
        const auto pause = retry.next();
        QMetaObject::invokeMethod(
            this,
            [this, ending, pause] {
                if (ending.wasConnected)
                    emit connectionLost(ending.reason, pause);
                else
                    emit attemptFailed(ending.reason, pause);
            },
            Qt::QueuedConnection);
        std::unique_lock lock(m_pauseMutex);
        m_pause.wait_for(lock, stop, pause, [] { return false; });
    }
    // close() uses the client until it asks us to stop. Then it goes here, where closing a TLS
    // connection to a vanished broker cannot raise SIGPIPE.
    std::unique_lock lock(m_pauseMutex);
    m_pause.wait(lock, stop, [] { return false; });
    m_client.reset();
    lock.unlock();
    // Reaches the owner's thread only if close() stopped waiting for us; otherwise the connection
    // is deleted by its owner, which drops the call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_leftBehind)
                deleteLater();
        },
        Qt::QueuedConnection);
    m_threadEnding.set_value();
}

MqttConnection::AttemptEnd MqttConnection::attempt(std::stop_token stop, bool first)
{
    mosquitto *client = m_client.get();
    m_connackCode = -1;
    {
        std::lock_guard lock(m_errorMutex);
        m_firstError.clear();
    }
    errno = 0;
    int result = first ? m_library->connectAsync(client, m_host.constData(), m_port, kKeepAliveSeconds)
                       : m_library->reconnectAsync(client);
    if (result != MOSQ_ERR_SUCCESS)
        return {false, describe(result, errno)};

    const auto started = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> closingSince;
    for (;;) {
        errno = 0;
        result = m_library->loop(client, m_closing ? kClosingLoopTimeoutMs : kLoopTimeoutMs, 1);
        const int errorNumber = errno;
        if (result != MOSQ_ERR_SUCCESS)
            return {m_connackCode == 0, describe(result, errorNumber)};
        const auto now = std::chrono::steady_clock::now();
        if (m_closing) {
            // The loop ends by itself once the DISCONNECT is out and the socket closed.
            if (!closingSince)
                closingSince = now;
            else if (now - *closingSince > kCloseTimeout)
                return {};
        } else if (stop.stop_requested()) {
            return {};
        } else if (m_connackCode < 0 && now - started > kConnectTimeout) {
            return {false, QStringLiteral("The broker did not answer within %1 s.")
                               .arg(std::chrono::duration_cast<std::chrono::seconds>(kConnectTimeout).count())};
        }
    }
}

QString MqttConnection::describe(int result, int errorNumber)
{
    if (m_connackCode > 0)
        return describeRefusal(*m_library, m_connackCode);
    QString firstError;
    {
        std::lock_guard lock(m_errorMutex);
        firstError = m_firstError;
    }
    switch (result) {
    case MOSQ_ERR_TLS:
        if (firstError.contains(QLatin1String("certificate verify failed")))
            return QStringLiteral("The broker's certificate was refused (certificate verify failed); for a private "
                                  "certificate authority set publish/ca_file.");
        return QStringLiteral("The secure connection failed: %1")
            .arg(firstError.isEmpty() ? QStringLiteral("TLS error") : firstError);
    case MOSQ_ERR_ERRNO:
        return QStringLiteral("Cannot reach the broker: %1.").arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    case MOSQ_ERR_EAI:
        return QStringLiteral("The broker's host name cannot be resolved.");
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        return QStringLiteral("The broker closed the connection.");
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("The broker stopped answering.");
    default:
        return QString::fromUtf8(m_library->strerror(result));
    }
}

void MqttConnection::onConnect(mosquitto *client, void *self, int code)
{
    auto *connection = static_cast<MqttConnection *>(self);
    connection->m_connackCode = code;
    if (code != 0)
        return;
    // A clean session forgets subscriptions: they are made again on every connection.
    for (const QByteArray &topic : std::as_const(connection->m_subscriptions))
        connection->m_library->subscribe(client, nullptr, topic.constData(), 1);
    QMetaObject::invokeMethod(connection, [connection] { emit connection->connected(); }, Qt::QueuedConnection);
}

void MqttConnection::onMessage(mosquitto *, void *self, const struct mosquitto_message *message)
{
    if (!message || message->retain || !message->topic)
        return;
    auto *connection = static_cast<MqttConnection *>(self);
    QByteArray topic(message->topic);
    QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    QMetaObject::invokeMethod(
        connection, [connection, topic, payload] { emit connection->received(topic, payload); },
        Qt::QueuedConnection);
}

void MqttConnection::onPublish(mosquitto *, void *self, int messageId)
{
    auto *connection = static_cast<MqttConnection *>(self);
    {
        std::lock_guard lock(connection->m_deliveryMutex);
        connection->m_recentDeliveries.push_back(messageId);
        if (connection->m_recentDeliveries.size() > kRecentDeliveries)
            connection->m_recentDeliveries.pop_front();
    }
    connection->m_deliveryChanged.notify_all();
    QMetaObject::invokeMethod(
        connection, [connection, messageId] { emit connection->delivered(messageId); }, Qt::QueuedConnection);
}

void MqttConnection::onLog(mosquitto *, void *self, int level, const char *text)
{
    if (level != MOSQ_LOG_ERR)
        return;
    auto *connection = static_cast<MqttConnection *>(self);
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed": the words at the end.
    QString line = QString::fromUtf8(text);
    const qsizetype colon = line.lastIndexOf(u':');
    if (colon >= 0 && line.startsWith(QLatin1String("OpenSSL Error")))
        line = line.sliced(colon + 1).trimmed();
    std::lock_guard lock(connection->m_errorMutex);
    if (connection->m_firstError.isEmpty())
        connection->m_firstError = line;
}
