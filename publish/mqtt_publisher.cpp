// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "mqtt_publisher.h"

#include "mqtt_connection.h"
#include "publish_target.h"

#include "settings/shown_text.h"

#include <QLoggingCategory>
#include <QSignalBlocker>

#include <algorithm>

namespace {
// Every log line of the publisher, from drops and refusals to stop() and the plaintext password
// warning, goes under this one category, so all of it can be switched on or off together.
Q_LOGGING_CATEGORY(lcPublish, "monitor.publish")

QString inWords(std::chrono::milliseconds delay)
{
    // Turns a retry pause into words for the reasons shown to the user: 750 ms gives "750 ms".
    if (delay.count() < 1000)
        return QStringLiteral("%1 ms").arg(delay.count());
    // Whole seconds lose their fraction: 2000 ms gives "2 s".
    if (delay.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(delay.count() / 1000);
    // Anything else keeps one decimal: 1500 ms gives "1.5 s".
    return QStringLiteral("%1 s").arg(double(delay.count()) / 1000, 0, 'f', 1);
}
} // namespace

MqttPublisher::MqttPublisher(QObject *parent)
    : QObject(parent)
{
}

MqttPublisher::~MqttPublisher()
{
    // stop() ends in setState(Off), and the blocker keeps that from reaching listeners while the
    // object is being destroyed.
    const QSignalBlocker quiet(this);
    stop();
}

bool MqttPublisher::start(const PublishSettings &settings, const QString &baseName)
{
    // A running connection is ended first, with its "offline", so a restart never leaves two
    // connections to the broker.
    stop();
    // No URL means publishing is off. stop() has already set Off, and the result is false without
    // a Failed state.
    if (settings.url.isEmpty())
        return false;
    PublishTarget::Resolution resolution = PublishTarget::resolve(settings, baseName);
    if (!resolution.target) {
        // The broker text may be empty here, when the URL itself could not be read; the reason
        // then says why.
        setState(State::Failed, resolution.broker, resolution.failure);
        return false;
    }
    PublishTarget &target = *resolution.target;
    if (target.sendsPasswordInClear())
        qCWarning(lcPublish).noquote() << "The password goes to" << target.broker
                                       << "unencrypted; use mqtts:// to protect it.";

    // The builder is kept from here on, even if open() fails, so the topics of the last start stay
    // available.
    m_builder.emplace(target.topicPrefix);
    m_topicPrefix = target.topicPrefix;
    m_discovery = target.homeAssistantDiscovery;
    // A new start forgets what earlier connections configured, so publishDiscovery() only removes
    // configurations made since this start.
    m_discoveredChannels.clear();
    m_discoveredAlarms.clear();

    // The connection lives in a local pointer until open() succeeds; on failure it is destroyed on
    // return and m_connection stays empty.
    auto connection = std::make_unique<MqttConnection>();
    connect(connection.get(), &MqttConnection::connected, this, &MqttPublisher::onConnected);
    connect(connection.get(), &MqttConnection::attemptFailed, this, &MqttPublisher::onAttemptFailed);
    connect(connection.get(), &MqttConnection::connectionLost, this, &MqttPublisher::onConnectionLost);
    connect(connection.get(), &MqttConnection::delivered, this, &MqttPublisher::onDelivered);
    connect(connection.get(), &MqttConnection::received, this, &MqttPublisher::onReceived);
    QList<QByteArray> subscriptions;
    if (settings.allowCommands)
        subscriptions.append(m_builder->alarmTopic(0).chopped(1) + "+/ack");
    // The last will makes the broker itself publish "offline" on the status topic when the link
    // breaks without a DISCONNECT.
    MqttConnection::Options options{
        .host = target.host,
        .port = target.port,
        .tls = target.tls,
        .caFile = target.caFile,
        .username = target.username,
        .password = target.password,
        .willTopic = m_builder->statusTopic(),
        .willPayload = MessageBuilder::kOffline.toByteArray(),
        .subscriptions = subscriptions,
        .retrySchedule = m_retrySchedule,
    };
    // open() returns an empty text on success and the reason otherwise.
    const QString failure = connection->open(options);
    // The password is overwritten in both the options and the target once open() has returned, so
    // it does not stay in memory after this call.
    options.password.fill('\0');
    target.password.fill('\0');
    if (!failure.isEmpty()) {
        setState(State::Failed, target.broker, failure);
        return false;
    }
    m_connection = std::move(connection);
    // Connected only comes later, from onConnected(); until then every message waits in the queue.
    setState(State::Connecting, target.broker, {});
    return true;
}

void MqttPublisher::stop()
{
    // With the defaults the deadline is 1000 + 700 = 1700 ms from now.
    stop(std::chrono::steady_clock::now() + kOfflineTimeout + kDisconnectWait);
}

void MqttPublisher::stop(std::chrono::steady_clock::time_point deadline)
{
    if (m_connection) {
        if (m_state == State::Connected) {
            // Messages already waiting are handed to the client first, so "offline" is the last
            // thing published.
            pump();
            // The DISCONNECT after it keeps a share of the time.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now() - kDisconnectWait / 2);
            // Retained, so the status topic reads "offline" for anyone who subscribes later. With
            // the default deadline, left is about 1700 - 350 = 1350 ms, which the clamp cuts to
            // 1000 ms.
            const auto id = m_connection->publish(m_builder->statusTopic(), MessageBuilder::kOffline.toByteArray(), true);
            if (id && !m_connection->waitForDelivery(*id, std::clamp(left, std::chrono::milliseconds(0), kOfflineTimeout)))
                qCInfo(lcPublish) << "The broker did not confirm \"offline\" in time";
        }
        // close() takes the connection over; from here on m_connection is empty whatever the
        // result.
        if (!MqttConnection::close(std::move(m_connection), deadline))
            qCWarning(lcPublish) << "The connection to the broker did not end in time; it is left to end on its own";
    }
    if (!m_queue.empty())
        qCInfo(lcPublish) << "Messages waiting for the broker and not sent:" << m_queue.size();
    // Messages that never reached the client are gone; the unacknowledged ids belong to the closed
    // connection and mean nothing to the next one.
    m_queue.clear();
    m_unacknowledged.clear();
    // With no reading marked as waiting, the next onConnected() sends every channel's latest value
    // again.
    for (auto &[channel, latest] : m_latest)
        latest.waiting = false;
    reportDrops();
    // The broker text stays, so state() and broker() still say which broker was left.
    setState(State::Off, m_broker, {});
}

void MqttPublisher::publishReading(const QDateTime &time, int channel, float value, const QString &label)
{
    // Creates the channel's entry on its first reading. Each reading resets stale and waiting and
    // takes a new sequence number, which identifies it as the channel's latest.
    Latest &latest = m_latest[channel];
    latest = {value, label, time, false, m_nextSequence++, false};
    // Without a connection the value is only kept; onConnected() sends it later.
    if (m_connection)
        enqueue(readingMessage(channel, latest));
}

void MqttPublisher::publishStale(int channel)
{
    const auto found = m_latest.find(channel);
    // A channel with no reading, or one already stale, gives no message, so repeated calls send
    // one stale flag.
    if (found == m_latest.end() || found->second.stale)
        return;
    Latest &latest = found->second;
    latest.stale = true;
    latest.sequence = m_nextSequence++;
    // Cleared so that enqueue() marks it again, or, with no connection, so that the next
    // connection sends it.
    latest.waiting = false;
    if (m_connection)
        enqueue(readingMessage(channel, latest));
}

void MqttPublisher::publishEvent(const QDateTime &time, const QString &event, std::optional<int> channel)
{
    // Events are not kept while there is no connection: they are not retained and have no latest
    // value to resend.
    if (!m_connection)
        return;
    enqueue({Kind::Event, 0, m_nextSequence++, m_builder->eventTopic(),
             MessageBuilder::eventPayload(time, event, channel), false});
}

void MqttPublisher::publishAlarm(int channel, const std::optional<MessageBuilder::AlarmReport> &report)
{
    const auto known = m_alarms.find(channel);
    // A cleared alarm is only sent when a report was published before.
    if (!report && (known == m_alarms.end() || known->second.isEmpty()))
        return; // never published: nothing to remove
    QByteArray payload = report ? MessageBuilder::alarmPayload(*report) : QByteArray();
    // An empty payload stays in the map as a request to remove the retained alarm; onConnected()
    // sends it again on every connection.
    m_alarms[channel] = payload;
    if (!m_connection)
        return;
    // An alarm is no reading to be dropped first when the broker is away.
    enqueue({Kind::Event, 0, m_nextSequence++, m_builder->alarmTopic(channel), std::move(payload), true});
    // The discovery configurations change only when the alarm appears or disappears: a report for
    // channel 3 while 3 is not in m_discoveredAlarms adds its sensor, and clearing a configured
    // one removes it.
    if (m_state == State::Connected && m_discovery && m_discoveredAlarms.contains(channel) != bool(report))
        publishDiscovery();
}

void MqttPublisher::setDiscoveryChannels(const QList<ShownChannel> &channels,
                                         std::optional<std::chrono::milliseconds> samplingCycle)
{
    m_shownChannels = channels;
    m_samplingCycle = samplingCycle;
    // Before a connection the channels are only kept; onConnected() publishes them.
    if (m_state == State::Connected)
        publishDiscovery();
}

void MqttPublisher::onConnected()
{
    // Connected must be set first: pump() sends nothing in any other state.
    setState(State::Connected, m_broker, {});
    reportDrops();
    // Sent past the queue, so "online" reaches the client before any waiting message.
    sendNow(m_builder->statusTopic(), MessageBuilder::kOnline.toByteArray(), true);
    publishDiscovery();
    // The broker may have restarted without its store of retained messages: every channel's
    // latest value goes again, after the older ones still waiting. They go straight into the
    // queue, past the cap: they stand for values already counted there, so nothing older is
    // dropped to make room for them.
    for (auto &[channel, latest] : m_latest) {
        // A channel whose latest value still waits in the queue would otherwise go twice.
        if (!latest.waiting) {
            m_queue.push_back(readingMessage(channel, latest));
            latest.waiting = true;
        }
    }
    // Empty payloads go too, so a cleared alarm also leaves a restarted broker's store.
    for (const auto &[channel, payload] : m_alarms)
        m_queue.push_back({Kind::Event, 0, m_nextSequence++, m_builder->alarmTopic(channel), payload, true});
    // Sends as much of the queue as the client takes now; onDelivered() sends the rest.
    pump();
}

void MqttPublisher::onAttemptFailed(const QString &reason, std::chrono::milliseconds retryIn)
{
    // A failed attempt with a retry pause of 1500 ms shows as "<reason> Retrying in 1.5 s."
    setState(State::Failed, m_broker, QStringLiteral("%1 Retrying in %2.").arg(reason, inWords(retryIn)));
}

void MqttPublisher::onConnectionLost(const QString &reason, std::chrono::milliseconds retryIn)
{
    // A lost connection is Connecting, not Failed, because the connection retries on its own.
    setState(State::Connecting, m_broker, QStringLiteral("%1 Reconnecting in %2.").arg(reason, inWords(retryIn)));
}

void MqttPublisher::onReceived(const QByteArray &topic, const QByteArray &)
{
    // "<prefix>/alarm/<n>/ack": only the channel counts; what the message says does not.
    const QByteArray alarms = m_builder->alarmTopic(0).chopped(1);
    if (!topic.startsWith(alarms) || !topic.endsWith("/ack"))
        return;
    // With prefix "lab", alarms is "lab/alarm/" and "lab/alarm/3/ack" gives number "3": what lies
    // between the prefix and the four bytes of "/ack".
    const QByteArray number = topic.sliced(alarms.size(), topic.size() - alarms.size() - 4);
    bool ok = false;
    const int channel = number.toInt(&ok);
    // The number must read back unchanged, so forms such as "03" or "+3" are ignored, and only
    // channels 1 to 8 are taken.
    if (ok && number == QByteArray::number(channel) && channel >= 1 && channel <= 8)
        emit alarmAcknowledgeRequested(channel);
}

void MqttPublisher::onDelivered(int messageId)
{
    // Each acknowledgement frees room under the client's limit, so the queue moves on.
    m_unacknowledged.remove(messageId);
    pump();
}

MqttPublisher::Message MqttPublisher::readingMessage(int channel, const Latest &latest) const
{
    // Readings are always retained, so a new subscriber gets each channel's latest value at once.
    return {Kind::Reading, channel, latest.sequence, m_builder->channelTopic(channel),
            MessageBuilder::readingPayload(latest.time, latest.value, latest.label, latest.stale), true};
}

void MqttPublisher::enqueue(Message message)
{
    // Off, or settings it could not use: nothing waits, but the latest values are kept for the
    // next start.
    if (!m_connection)
        return;
    // Queued and unacknowledged messages together are held to kMaxWaiting. With 9990 queued and 10
    // unacknowledged, one is dropped to make room. If nothing is queued, nothing can be dropped,
    // and the message goes in anyway.
    while (!m_queue.empty() && qsizetype(m_queue.size()) + m_unacknowledged.size() >= kMaxWaiting)
        dropOldest();
    // Marks the channel's latest as on its way, so onConnected() does not queue it a second time.
    if (message.kind == Kind::Reading)
        m_latest[message.channel].waiting = true;
    m_queue.push_back(std::move(message));
    // While Connected this hands the message on at once; otherwise pump() sends nothing and the
    // message waits.
    pump();
}

void MqttPublisher::dropOldest()
{
    // The queue is oldest first, so the first reading found is the oldest reading.
    auto oldest = std::find_if(m_queue.begin(), m_queue.end(),
                               [](const Message &message) { return message.kind == Kind::Reading; });
    // Events, alarms among them, are dropped only when no reading is left to drop.
    if (oldest == m_queue.end())
        oldest = m_queue.begin(); // only events wait
    if (oldest->kind == Kind::Reading) {
        // Its channel's latest value goes again on the next connection.
        Latest &latest = m_latest[oldest->channel];
        // A superseded reading leaves the flag alone: the channel's newer reading still waits in
        // the queue.
        if (latest.sequence == oldest->sequence)
            latest.waiting = false;
    }
    // Only the first drop of a run is logged here; reportDrops() gives the count on the next
    // connection or at stop().
    if (m_unreportedDrops == 0)
        qCWarning(lcPublish) << "More than" << kMaxWaiting
                             << "messages are waiting for the broker; the oldest readings are dropped.";
    m_queue.erase(oldest);
    ++m_dropped;
    ++m_unreportedDrops;
}

void MqttPublisher::pump()
{
    // At most MqttConnection::kMaxUnacknowledged messages are in flight at once; onDelivered()
    // calls pump() again as they are acknowledged.
    while (m_state == State::Connected && !m_queue.empty()
           && m_unacknowledged.size() < MqttConnection::kMaxUnacknowledged) {
        Message message = std::move(m_queue.front());
        m_queue.pop_front();
        // Once handed over, a reading no longer counts as waiting. A later reconnection then sends
        // the channel's latest again, even if this one never reached the broker.
        if (message.kind == Kind::Reading) {
            Latest &latest = m_latest[message.channel];
            if (latest.sequence == message.sequence)
                latest.waiting = false;
        }
        const auto id = m_connection->publish(message.topic, message.payload, message.retain);
        // A refused message is not queued again; only the refusal is counted.
        if (id)
            m_unacknowledged.insert(*id);
        else
            reportRefusal(message.topic);
    }
}

void MqttPublisher::sendNow(const QByteArray &topic, const QByteArray &payload, bool retain)
{
    // Skips the queue and its cap. Callers need a live m_connection, which onConnected() and
    // publishDiscovery() have, since they run only while Connected.
    if (const auto id = m_connection->publish(topic, payload, retain))
        m_unacknowledged.insert(*id);
    else
        reportRefusal(topic);
}

void MqttPublisher::reportRefusal(const QByteArray &topic)
{
    // A refusal repeats with every reading; one line a minute says it, with the count between.
    ++m_unreportedRefusals;
    // The first refusal is logged at once, while the timer is still invalid. After that refusals
    // are only counted until a minute has passed, and the next refusal logs the total.
    if (m_refusalReported.isValid() && m_refusalReported.elapsed() < kRefusalReportInterval.count())
        return;
    qCWarning(lcPublish).noquote() << "The MQTT client refused" << m_unreportedRefusals
                                   << (m_unreportedRefusals == 1 ? "message," : "messages,") << "the last to"
                                   << shownText(QString::fromUtf8(topic));
    m_unreportedRefusals = 0;
    m_refusalReported.start();
}

void MqttPublisher::publishDiscovery()
{
    // The builder is absent before the first start(), so there are no topics to send to yet.
    if (!m_discovery || !m_builder)
        return;
    QSet<int> shown;
    // Every shown channel's configuration is sent again, which also updates a changed label or
    // sampling cycle.
    for (const ShownChannel &channel : std::as_const(m_shownChannels)) {
        sendNow(m_builder->discoveryTopic(channel.number),
                m_builder->discoveryPayload(channel.number, channel.label, m_samplingCycle), true);
        shown.insert(channel.number);
    }
    // An empty retained message removes a configuration.
    for (int channel : std::as_const(m_discoveredChannels)) {
        if (!shown.contains(channel))
            sendNow(m_builder->discoveryTopic(channel), {}, true);
    }
    m_discoveredChannels = shown;

    QSet<int> alarms;
    for (const auto &[channel, payload] : m_alarms) {
        // An empty payload is a cleared alarm: it gets no sensor, so the removal loop below
        // deletes its configuration.
        if (payload.isEmpty())
            continue;
        // Clang 14 cannot capture a structured binding, so the lambda takes a copy.
        const int number = channel;
        // A channel with an alarm but not shown gets an empty label.
        const auto label = std::find_if(m_shownChannels.cbegin(), m_shownChannels.cend(),
                                        [number](const ShownChannel &shownChannel) { return shownChannel.number == number; });
        sendNow(m_builder->alarmDiscoveryTopic(channel),
                m_builder->alarmDiscoveryPayload(channel, label != m_shownChannels.cend() ? label->label : QString()),
                true);
        alarms.insert(channel);
    }
    // Removes the sensors of alarms that were configured before and have been cleared since.
    for (int channel : std::as_const(m_discoveredAlarms)) {
        if (!alarms.contains(channel))
            sendNow(m_builder->alarmDiscoveryTopic(channel), {}, true);
    }
    m_discoveredAlarms = alarms;
}

void MqttPublisher::reportDrops()
{
    // Nothing is logged when no message was dropped since the last report.
    if (m_unreportedDrops == 0)
        return;
    qCWarning(lcPublish) << "Dropped" << m_unreportedDrops
                         << "messages that waited for the broker, the oldest readings first.";
    m_unreportedDrops = 0;
}

void MqttPublisher::setState(State state, const QString &broker, const QString &reason)
{
    // An unchanged state, such as a repeated failure with the same reason, emits nothing.
    if (state == m_state && broker == m_broker && reason == m_reason)
        return;
    m_state = state;
    m_broker = broker;
    m_reason = reason;
    emit stateChanged(state, broker, reason);
}
