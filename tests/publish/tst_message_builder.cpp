// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "publish/message_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include <limits>

using namespace std::chrono_literals;

// What a subscriber reads: topics and the exact bytes of the payloads.
class TestMessageBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void topicsUnderThePrefix();
    void readingPayload_data();
    void readingPayload();
    void eventPayload_data();
    void eventPayload();
    void discoveryConfiguration_data();
    void discoveryConfiguration();
};

namespace {
// One fixed UTC time with milliseconds, so the rows below can expect ".123Z" exactly.
const QDateTime kTime(QDate(2026, 12, 13), QTime(13, 3, 5, 123), QTimeZone::utc());
} // namespace

void TestMessageBuilder::topicsUnderThePrefix()
{
    // The prefix is used as given in the plain topics, spaces, "+" and the non-ASCII letter
    // included, sent as UTF-8. In the discovery node, both "/", the space and the "+" become "_",
    // and the non-ASCII letter becomes a single "_". That is why "1/Ö" turns into "1__": one
    // underscore per character, not per UTF-8 byte.
    const MessageBuilder builder(QStringLiteral("lab 2/line+1/Öfen"));
    QCOMPARE(builder.statusTopic(), QByteArray("lab 2/line+1/\xc3\x96" "fen/status"));
    QCOMPARE(builder.channelTopic(3), QByteArray("lab 2/line+1/\xc3\x96" "fen/channel/3"));
    QCOMPARE(builder.eventTopic(), QByteArray("lab 2/line+1/\xc3\x96" "fen/event"));
    // A discovery node holds letters, digits, "_" and "-" only.
    QCOMPARE(builder.discoveryTopic(3), QByteArray("homeassistant/sensor/lab_2_line_1__fen/channel_3/config"));
}

// Each row gives the inputs of a reading and the exact bytes expected, key order included: time,
// value, label, stale.
void TestMessageBuilder::readingPayload_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QByteArray>("payload");

    // The two values JSON cannot express; the rows below expect null for them.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    QTest::newRow("fresh reading") << kTime << 12.5f << QStringLiteral("Flow") << false
                                   << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","value":12.5,"label":"Flow","stale":false})");
    QTest::newRow("stale reading") << kTime << 12.5f << QStringLiteral("Flow") << true
                                   << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","value":12.5,"label":"Flow","stale":true})");
    // 14:03 at UTC+1 (3600 s) comes out as 13:03Z: the time is always written in UTC. An empty
    // label is still written, as "".
    QTest::newRow("local time in UTC")
        << QDateTime(QDate(2026, 12, 13), QTime(14, 3, 5, 123), QTimeZone(3600)) << 1.0f
        << QString() << false << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","value":1,"label":"","stale":false})");
    // A time with no milliseconds still gets ".000", so every time has the same length.
    QTest::newRow("whole milliseconds shown") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()) << 0.0f
                                              << QStringLiteral("A") << false
                                              << QByteArray(R"({"time":"2026-01-02T03:04:05.000Z","value":0,"label":"A","stale":false})");
    // The shortest text that reads back as the same float, not the double's long tail.
    QTest::newRow("tenth") << kTime << 0.1f << QStringLiteral("A") << false
                           << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","value":0.1,"label":"A","stale":false})");
    // 1/3 as a float comes out as 0.33333334: eight significant digits, enough to read back as the
    // same float.
    QTest::newRow("third") << kTime << 1.0f / 3.0f << QStringLiteral("A") << false
                           << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","value":0.33333334,"label":"A","stale":false})");
    QTest::newRow("negative") << kTime << -273.15f << QStringLiteral("A") << false
                              << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","value":-273.15,"label":"A","stale":false})");
    // Large values take exponent form, written "1e+20".
    QTest::newRow("large with exponent") << kTime << 1e20f << QStringLiteral("A") << false
                                         << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","value":1e+20,"label":"A","stale":false})");
    // NaN becomes null rather than a number a JSON reader would reject.
    QTest::newRow("not a number is null") << kTime << nan << QStringLiteral("A") << false
                                          << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","value":null,"label":"A","stale":false})");
    // Negative infinity becomes null as well, not a signed value.
    QTest::newRow("infinity is null") << kTime << -inf << QStringLiteral("A") << false
                                      << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","value":null,"label":"A","stale":false})");
    QTest::newRow("quotes, backslash and controls escaped")
        << kTime << 1.0f << QStringLiteral("a \"b\" \\ c\td\ne\x01") << false
        << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","value":1,"label":"a \"b\" \\ c\td\ne\u0001","stale":false})");
    QTest::newRow("non-ASCII label in UTF-8") << kTime << 1.0f << QStringLiteral("Durchfluß m³/h") << false
                                              << QByteArray("{\"time\":\"2026-12-13T13:03:05.123Z\",\"value\":1,"
                                                            "\"label\":\"Durchflu\xc3\x9f m\xc2\xb3/h\",\"stale\":false}");
}

// Besides the byte comparison, the payload is parsed back, so the escaping must round-trip the
// label exactly.
void TestMessageBuilder::readingPayload()
{
    QFETCH(QDateTime, time);
    QFETCH(float, value);
    QFETCH(QString, label);
    QFETCH(bool, stale);
    QFETCH(QByteArray, payload);

    const QByteArray built = MessageBuilder::readingPayload(time, value, label, stale);
    QCOMPARE(built, payload);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(built, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.object().value(QStringLiteral("label")).toString(), label);
}

// The "channel" key appears only when a channel is given, and then as a number.
void TestMessageBuilder::eventPayload_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<std::optional<int>>("channel");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("without a channel") << QStringLiteral("found KVD7351") << std::optional<int>()
                                       << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","event":"found KVD7351"})");
    QTest::newRow("with a channel") << QStringLiteral("stale") << std::optional<int>(4)
                                    << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","event":"stale","channel":4})");
    QTest::newRow("quotes escaped") << QStringLiteral("answer \"?\"") << std::optional<int>()
                                    << QByteArray(R"({"time":"2026-12-13T13:03:05.123Z","event":"answer \"?\""})");
}

void TestMessageBuilder::eventPayload()
{
    QFETCH(QString, event);
    QFETCH(std::optional<int>, channel);
    QFETCH(QByteArray, payload);

    QCOMPARE(MessageBuilder::eventPayload(kTime, event, channel), payload);
}

// expire_after is three cycles in seconds, rounded up: 1 s gives 3, and 2.5 s gives 7.5, which
// becomes 8.
void TestMessageBuilder::discoveryConfiguration_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<std::optional<std::chrono::milliseconds>>("cycle");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonValue>("expireAfter");

    using Cycle = std::optional<std::chrono::milliseconds>;
    QTest::newRow("one-second cycle") << QStringLiteral("Flow") << Cycle(1s) << QStringLiteral("Flow") << QJsonValue(3);
    QTest::newRow("part seconds round up") << QStringLiteral("Flow") << Cycle(2500ms) << QStringLiteral("Flow")
                                           << QJsonValue(8);
    // With no periodic cycle the key is missing, and QJsonObject::value returns Undefined for a
    // missing key.
    QTest::newRow("no periodic cycle") << QStringLiteral("Flow") << Cycle() << QStringLiteral("Flow")
                                       << QJsonValue(QJsonValue::Undefined);
    // An empty label falls back to "Channel" and the channel number.
    QTest::newRow("no label") << QString() << Cycle(1s) << QStringLiteral("Channel 2") << QJsonValue(3);
}

// The discovery payload is parsed rather than compared as bytes, so only the keys checked here
// matter, not their order.
void TestMessageBuilder::discoveryConfiguration()
{
    QFETCH(QString, label);
    QFETCH(std::optional<std::chrono::milliseconds>, cycle);
    QFETCH(QString, name);
    QFETCH(QJsonValue, expireAfter);

    const MessageBuilder builder(QStringLiteral("instrument-monitor/bench"));
    QJsonParseError error;
    const QJsonObject config = QJsonDocument::fromJson(builder.discoveryPayload(2, label, cycle), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);

    QCOMPARE(config.value(QStringLiteral("name")).toString(), name);
    // The unique id joins the prefix, with "/" turned into "_" and "-" kept, to "channel_" and the
    // channel number.
    QCOMPARE(config.value(QStringLiteral("unique_id")).toString(), QStringLiteral("instrument-monitor_bench_channel_2"));
    QCOMPARE(config.value(QStringLiteral("state_topic")).toString(), QStringLiteral("instrument-monitor/bench/channel/2"));
    QCOMPARE(config.value(QStringLiteral("value_template")).toString(), QStringLiteral("{{ value_json.value }}"));
    QCOMPARE(config.value(QStringLiteral("availability_topic")).toString(), QStringLiteral("instrument-monitor/bench/status"));
    QCOMPARE(config.value(QStringLiteral("payload_available")).toString(), QStringLiteral("online"));
    QCOMPARE(config.value(QStringLiteral("payload_not_available")).toString(), QStringLiteral("offline"));
    QCOMPARE(config.value(QStringLiteral("expire_after")), expireAfter);
    const QJsonObject device = config.value(QStringLiteral("device")).toObject();
    // The device identifier is the prefix's node alone, without the channel, so every channel
    // under one prefix shares one device.
    QCOMPARE(device.value(QStringLiteral("identifiers")).toArray(), QJsonArray{QStringLiteral("instrument-monitor_bench")});
}

// No application object is made, since the builder needs no event loop.
QTEST_APPLESS_MAIN(TestMessageBuilder)
#include "tst_message_builder.moc"
