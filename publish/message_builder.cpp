// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "message_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace {
// expire_after spans three sampling cycles, so the sensor turns unavailable only after three
// cycles pass without a reading.
constexpr int kExpiryCycles = 3;

// A JSON string literal, quotes included, escaped by Qt's JSON writer.
QByteArray jsonString(const QString &text)
{
    // Serialising a one-element array lets Qt's writer do the escaping: the text a"b gives
    // ["a\"b"], and slicing off the first and last byte leaves the quoted literal.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2); // without "[" and "]"
}

QByteArray jsonTime(const QDateTime &time)
{
    // Converted to UTC first, so the text ends in Z whatever zone the time was given in.
    return '"' + time.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '"';
}

QByteArray jsonNumber(float value)
{
    // JSON has no NaN or infinity, so those are written as null.
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    char text[32];
    // to_chars without a format gives the shortest text that reads back to the same float, so
    // 12.5f is written as 12.5.
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    return QByteArray(text, result.ptr - text);
}

QString nodeName(const QString &prefix)
{
    QString node = prefix;
    for (QChar &c : node) {
        // Only ASCII letters, digits, underscore and hyphen pass; any other character, non-ASCII
        // letters included, becomes an underscore, so lab/oven 1 gives lab_oven_1. The node
        // therefore holds only ASCII, which toLatin1 later keeps unchanged.
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'_' || c == u'-';
        if (!allowed)
            c = u'_';
    }
    return node;
}
} // namespace

// The prefix stays as given for the instrument's own topics; only discovery topics and ids use the
// cleaned node name.
MessageBuilder::MessageBuilder(const QString &topicPrefix)
    : m_prefix(topicPrefix.toUtf8())
    , m_node(nodeName(topicPrefix))
{
}

QByteArray MessageBuilder::statusTopic() const
{
    return m_prefix + "/status";
}

QByteArray MessageBuilder::channelTopic(int channel) const
{
    return m_prefix + "/channel/" + QByteArray::number(channel);
}

QByteArray MessageBuilder::eventTopic() const
{
    return m_prefix + "/event";
}

QByteArray MessageBuilder::discoveryTopic(int channel) const
{
    // With node lab_oven_1 and channel 3, this gives
    // homeassistant/sensor/lab_oven_1/channel_3/config.
    return "homeassistant/sensor/" + m_node.toLatin1() + "/channel_" + QByteArray::number(channel) + "/config";
}

QJsonObject MessageBuilder::discoveryCommon(const QString &name, const QString &uniqueId,
                                            const QByteArray &stateTopic) const
{
    const QString state = QString::fromUtf8(stateTopic);
    // Both discovery payloads share these fields. The sensor is shown as unavailable while the
    // status topic holds the offline payload rather than the online one.
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("unique_id"), uniqueId},
        {QStringLiteral("state_topic"), state},
        // The rest of the state's JSON (a reading's time and stale flag, an alarm's limit and value)
        // become the sensor's attributes.
        {QStringLiteral("json_attributes_topic"), state},
        {QStringLiteral("availability_topic"), QString::fromUtf8(statusTopic())},
        {QStringLiteral("payload_available"), QString::fromLatin1(kOnline)},
        {QStringLiteral("payload_not_available"), QString::fromLatin1(kOffline)},
        {QStringLiteral("device"),
         QJsonObject{{QStringLiteral("identifiers"), QJsonArray{m_node}},
                     {QStringLiteral("name"), QString::fromUtf8(m_prefix)}}},
    };
}

QByteArray MessageBuilder::alarmTopic(int channel) const
{
    return m_prefix + "/alarm/" + QByteArray::number(channel);
}

QByteArray MessageBuilder::alarmDiscoveryTopic(int channel) const
{
    return "homeassistant/binary_sensor/" + m_node.toLatin1() + "/alarm_" + QByteArray::number(channel) + "/config";
}

QByteArray MessageBuilder::alarmPayload(const AlarmReport &report)
{
    // The keys come out in the order written here; state and priority go through jsonString for
    // escaping.
    QByteArray payload = "{\"state\":" + jsonString(report.state) + ",\"acknowledged\":"
        + (report.acknowledged ? "true" : "false") + ",\"no_data\":" + (report.noData ? "true" : "false")
        + ",\"priority\":" + jsonString(report.priority) + ",\"limit\":";
    // A missing or non-finite limit is written as null, as are a missing value and a missing start
    // time below.
    if (report.limit && std::isfinite(*report.limit)) {
        char text[32];
        const auto result = std::to_chars(std::begin(text), std::end(text), *report.limit);
        payload.append(text, result.ptr - text);
    } else {
        payload += "null";
    }
    payload += ",\"value\":" + (report.value ? jsonNumber(*report.value) : QByteArrayLiteral("null"));
    payload += ",\"since\":" + (report.since ? jsonTime(*report.since) : QByteArrayLiteral("null"));
    return payload + '}';
}

QByteArray MessageBuilder::alarmDiscoveryPayload(int channel, const QString &label) const
{
    // An empty label falls back to "Channel 3" for channel 3, as in discoveryPayload.
    const QString name = label.isEmpty() ? QStringLiteral("Channel %1").arg(channel) : label;
    QJsonObject config = discoveryCommon(name + QStringLiteral(" alarm"),
                                         QStringLiteral("%1_alarm_%2").arg(m_node).arg(channel), alarmTopic(channel));
    config.insert(QStringLiteral("device_class"), QStringLiteral("problem"));
    // The binary sensor is OFF only for the state text normal; any other state turns it ON.
    config.insert(QStringLiteral("value_template"),
                  QStringLiteral("{{ 'OFF' if value_json.state == 'normal' else 'ON' }}"));
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

QByteArray MessageBuilder::readingPayload(const QDateTime &time, float value, const QString &label, bool stale)
{
    // For example {"time":"…Z","value":12.5,"label":"Flow","stale":false}.
    return "{\"time\":" + jsonTime(time) + ",\"value\":" + jsonNumber(value) + ",\"label\":" + jsonString(label)
        + ",\"stale\":" + (stale ? "true" : "false") + '}';
}

QByteArray MessageBuilder::eventPayload(const QDateTime &time, const QString &event, std::optional<int> channel)
{
    QByteArray payload = "{\"time\":" + jsonTime(time) + ",\"event\":" + jsonString(event);
    // The channel key is left out, not set to null, for events that belong to no channel.
    if (channel)
        payload += ",\"channel\":" + QByteArray::number(*channel);
    return payload + '}';
}

QByteArray MessageBuilder::discoveryPayload(int channel, const QString &label,
                                            std::optional<std::chrono::milliseconds> samplingCycle) const
{
    QJsonObject config = discoveryCommon(label.isEmpty() ? QStringLiteral("Channel %1").arg(channel) : label,
                                         QStringLiteral("%1_channel_%2").arg(m_node).arg(channel),
                                         channelTopic(channel));
    // The sensor's state is just the value field of the reading's JSON.
    config.insert(QStringLiteral("value_template"), QStringLiteral("{{ value_json.value }}"));
    if (samplingCycle && samplingCycle->count() > 0) {
        // Whole seconds, rounded up so that a short cycle never expires a value early.
        const auto expiry = std::chrono::ceil<std::chrono::seconds>(*samplingCycle * kExpiryCycles);
        config.insert(QStringLiteral("expire_after"), qint64(expiry.count()));
    }
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}
