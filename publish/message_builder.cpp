// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "message_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace {
constexpr int kExpiryCycles = 3;

// A JSON string literal, quotes included, escaped by Qt's JSON writer.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2); // without "[" and "]"
}

QByteArray jsonTime(const QDateTime &time)
{
    return '"' + time.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '"';
}

QByteArray jsonNumber(float value)
{
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    char text[32];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    return QByteArray(text, result.ptr - text);
}

QString nodeName(const QString &prefix)
{
    QString node = prefix;
    for (QChar &c : node) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'_' || c == u'-';
        if (!allowed)
            c = u'_';
    }
    return node;
}
} // namespace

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
    return "homeassistant/sensor/" + m_node.toLatin1() + "/channel_" + QByteArray::number(channel) + "/config";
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
    QByteArray payload = "{\"state\":" + jsonString(report.state) + ",\"acknowledged\":"
        + (report.acknowledged ? "true" : "false") + ",\"no_data\":" + (report.noData ? "true" : "false")
        + ",\"priority\":" + jsonString(report.priority) + ",\"limit\":";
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
    const QString state = QString::fromUtf8(alarmTopic(channel));
    const QString name = label.isEmpty() ? QStringLiteral("Channel %1").arg(channel) : label;
    const QJsonObject config{
        {QStringLiteral("name"), name + QStringLiteral(" alarm")},
        {QStringLiteral("unique_id"), QStringLiteral("%1_alarm_%2").arg(m_node).arg(channel)},
        {QStringLiteral("device_class"), QStringLiteral("problem")},
        {QStringLiteral("state_topic"), state},
        {QStringLiteral("value_template"),
         QStringLiteral("{{ 'OFF' if value_json.state == 'normal' else 'ON' }}")},
        {QStringLiteral("json_attributes_topic"), state},
        {QStringLiteral("availability_topic"), QString::fromUtf8(statusTopic())},
        {QStringLiteral("payload_available"), QString::fromLatin1(kOnline)},
        {QStringLiteral("payload_not_available"), QString::fromLatin1(kOffline)},
        {QStringLiteral("device"),
         QJsonObject{{QStringLiteral("identifiers"), QJsonArray{m_node}},
                     {QStringLiteral("name"), QString::fromUtf8(m_prefix)}}},
    };
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

QByteArray MessageBuilder::readingPayload(const QDateTime &time, float value, const QString &label, bool stale)
{
    return "{\"time\":" + jsonTime(time) + ",\"value\":" + jsonNumber(value) + ",\"label\":" + jsonString(label)
        + ",\"stale\":" + (stale ? "true" : "false") + '}';
}

QByteArray MessageBuilder::eventPayload(const QDateTime &time, const QString &event, std::optional<int> channel)
{
    QByteArray payload = "{\"time\":" + jsonTime(time) + ",\"event\":" + jsonString(event);
    if (channel)
        payload += ",\"channel\":" + QByteArray::number(*channel);
    return payload + '}';
}

QByteArray MessageBuilder::discoveryPayload(int channel, const QString &label,
                                            std::optional<std::chrono::milliseconds> samplingCycle) const
{
    const QString state = QString::fromUtf8(channelTopic(channel));
    QJsonObject config{
        {QStringLiteral("name"), label.isEmpty() ? QStringLiteral("Channel %1").arg(channel) : label},
        {QStringLiteral("unique_id"), QStringLiteral("%1_channel_%2").arg(m_node).arg(channel)},
        {QStringLiteral("state_topic"), state},
        {QStringLiteral("value_template"), QStringLiteral("{{ value_json.value }}")},
        // The time and the stale flag become the sensor's attributes.
        {QStringLiteral("json_attributes_topic"), state},
        {QStringLiteral("availability_topic"), QString::fromUtf8(statusTopic())},
        {QStringLiteral("payload_available"), QString::fromLatin1(kOnline)},
        {QStringLiteral("payload_not_available"), QString::fromLatin1(kOffline)},
        {QStringLiteral("device"),
         QJsonObject{{QStringLiteral("identifiers"), QJsonArray{m_node}},
                     {QStringLiteral("name"), QString::fromUtf8(m_prefix)}}},
    };
    if (samplingCycle && samplingCycle->count() > 0) {
        // Whole seconds, rounded up so that a short cycle never expires a value early.
        const auto expiry = std::chrono::ceil<std::chrono::seconds>(*samplingCycle * kExpiryCycles);
        config.insert(QStringLiteral("expire_after"), qint64(expiry.count()));
    }
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}
