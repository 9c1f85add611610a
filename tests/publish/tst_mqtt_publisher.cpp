// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "broker_process.h"
#include "test_certificates.h"
#include "test_subscriber.h"

#include "e2e/parent_watch.h"
#include "publish/message_builder.h"
#include "publish/mqtt_publisher.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace std::chrono_literals;
using State = MqttPublisher::State;
using Retained = QMap<QByteArray, QByteArray>;

// The publisher against a real mosquitto broker that each test starts for itself; what the
// broker holds and what a subscriber receives are the evidence.
class TestMqttPublisher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs each private slot as one test case, in declaration order, and a slot ending in
    // _data supplies the rows for the slot of the same name without that suffix.
    void settingsItCannotUse();
    void readingsAreRetainedPerChannel();
    void eventsAreNotRetained();
    void staleRepublishesTheLastValue();
    void onlineThenOfflineAfterStop();
    void lastWillSaysOfflineWhenKilled();
    void brokerRestartGetsTheLatestValuesAgain();
    void credentials_data();
    void credentials();
    void refusedPasswordIsRetriedAtAGrowingPace();
    void tls_data();
    void tls();
    void waitingMessagesAreCapped();
    void discoveryFollowsTheShownChannels();
    void destroyedWhileWaitingToRetry();
    void alarmsAreRetainedWithAProblemSensor();
    void alarmsAreAcknowledgedOnlyWhenCommandsAreAllowed_data();
    void alarmsAreAcknowledgedOnlyWhenCommandsAreAllowed();
};

namespace {
// A fixed UTC instant with milliseconds, so expected payload times such as 13:03:05.123Z can be
// compared byte for byte; the tests derive later times from it with addSecs and addMSecs.
const QDateTime kTime(QDate(2026, 12, 13), QTime(13, 3, 5, 123), QTimeZone::utc());
// The base name handed to every start(); with an empty topic setting, the publisher turns it into
// the kPrefix topic prefix, as readingsAreRetainedPerChannel checks through topicPrefix().
const QString kBaseName = QStringLiteral("bench");
const QByteArray kPrefix = "instrument-monitor/bench";
// The availability topic: tests find "online" retained there once connected, and "offline" after
// stop() or after the broker publishes the last will.
const QByteArray kStatus = kPrefix + "/status";
// Upper bound in milliseconds for each wait on a state, a payload or a child process; a wait that
// runs out fails its check instead of hanging the run.
constexpr int kWaitMs = 10000;
// Pauses without their random part, for the tests that read them.
const RetrySchedule kPausesAtTheirCeiling(RetrySchedule::kFirstDelay, RetrySchedule::kLongestDelay,
                                          &RetrySchedule::drawHighest);

// Topic of one channel's readings, for example channel 4 gives kPrefix + "/channel/4".
QByteArray channelTopic(int channel)
{
    return kPrefix + "/channel/" + QByteArray::number(channel);
}

// Only the broker URL is filled in; every other field keeps its default until a test overrides it.
PublishSettings settingsFor(const QString &url)
{
    PublishSettings settings;
    settings.url = url;
    return settings;
}

// Polls state() while the event loop keeps running, and returns false if the state isn't reached
// within kWaitMs; states passed through on the way are not seen, only the arrival is.
bool waitForState(const MqttPublisher &publisher, State state)
{
    return QTest::qWaitFor([&] { return publisher.state() == state; }, kWaitMs);
}

// Truncates any earlier file, writes the password followed by a newline, and returns the path for
// settings.passwordFile, or an empty string when opening or writing fails.
QString writePasswordFile(const QString &path, const QByteArray &password)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(password + '\n') < 0)
        return {};
    // Owner-only access; the result of setPermissions is not checked, so the path is returned
    // either way.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Everything logged while it lives, for tests that a secret never shows.
class LogCapture
{
public:
    // Keeps the handler it replaces so the destructor can restore it and handle() can forward to
    // it, which lets messages still reach the earlier handler, such as the one through which QTest
    // matches ignoreMessage.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    // Returns a copy of every message captured so far; s_lines is static and is never cleared.
    static QStringList lines() { return s_lines; }

private:
    // Stores only the message text, then passes type, context and text on to the previous handler
    // when there is one.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_lines.append(message);
        if (s_previous)
            s_previous(type, context, message);
    }
    // Static because a Qt message handler is a plain function pointer with no object behind it;
    // inline lets both be defined inside the class.
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};
} // namespace

// An empty URL is refused with no state change, while a readable URL with a wildcard topic is
// refused through a Failed transition that carries the URL and the reason.
void TestMqttPublisher::settingsItCannotUse()
{
    MqttPublisher publisher;
    QSignalSpy states(&publisher, &MqttPublisher::stateChanged);

    // Empty URL: start() returns false, the state stays Off and stateChanged is never emitted.
    QVERIFY(!publisher.start(settingsFor(QString()), kBaseName));
    QCOMPARE(publisher.state(), State::Off);
    QCOMPARE(states.size(), 0);

    PublishSettings settings = settingsFor(QStringLiteral("mqtt://127.0.0.1:1883"));
    // "#" is an MQTT wildcard, valid only in subscriptions, so it cannot be part of a publish
    // topic prefix.
    settings.topic = QStringLiteral("lab/#");
    QVERIFY(!publisher.start(settings, kBaseName));
    QCOMPARE(publisher.state(), State::Failed);
    // QVERIFY2 prints the actual reason when the substring is missing.
    QVERIFY2(publisher.reason().contains(u"holds \"#\", a wildcard"), qPrintable(publisher.reason()));
    QCOMPARE(states.size(), 1);
    // Each stateChanged entry holds three arguments in order: the new state, the broker URL and
    // the reason.
    QCOMPARE(states.at(0).at(0).value<State>(), State::Failed);
    // The address was fine: the refusal names the broker it was for.
    QCOMPARE(states.at(0).at(1).toString(), QStringLiteral("mqtt://127.0.0.1:1883"));
    QCOMPARE(states.at(0).at(2).toString(), publisher.reason());

    // Nothing waits for a broker that will never come.
    publisher.publishReading(kTime, 1, 1.0f, QStringLiteral("Flow"));
    publisher.publishEvent(kTime, QStringLiteral("found KVD7351"));
    // Two messages are far below any cap, so this only checks that neither was counted as dropped.
    QCOMPARE(publisher.droppedCount(), 0);
}

// Three readings on two channels: the broker keeps only the newest retained payload per channel
// topic, next to the status topic.
void TestMqttPublisher::readingsAreRetainedPerChannel()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    // Subscribed before the publisher starts, so it receives every live message and not just
    // retained ones.
    TestSubscriber live(broker.port());
    QVERIFY(live.subscribe(kPrefix + "/#"));

    MqttPublisher publisher;
    QSignalSpy states(&publisher, &MqttPublisher::stateChanged);
    QVERIFY(publisher.start(settingsFor(broker.url()), kBaseName));
    // start() returns with Connecting already set; Connected comes later from the event loop.
    QCOMPARE(publisher.state(), State::Connecting);
    QCOMPARE(publisher.topicPrefix(), QString::fromLatin1(kPrefix));
    QVERIFY(waitForState(publisher, State::Connected));
    QCOMPARE(publisher.broker(), broker.url());
    // Exactly two changes: Connecting, then Connected with the broker URL and an empty reason.
    QCOMPARE(states.size(), 2);
    QCOMPARE(states.at(1), (QList<QVariant>{QVariant::fromValue(State::Connected), broker.url(), QString()}));

    publisher.publishReading(kTime, 1, 12.5f, QStringLiteral("Flow"));
    // Quotes in the label check JSON escaping, which shows as \"A\" in the payload.
    publisher.publishReading(kTime, 2, 0.1f, QStringLiteral("Temp \"A\""));
    publisher.publishReading(kTime.addSecs(1), 1, 13.25f, QStringLiteral("Flow"));
    // kTime plus one second gives 13:03:06.123Z, and 13.25f is written in its shortest form.
    const QByteArray latestFlow = R"({"time":"2026-12-13T13:03:06.123Z","value":13.25,"label":"Flow","stale":false})";
    // Waiting for the newest channel 1 payload before querying the retained set keeps the query
    // from running ahead of the publishes.
    QVERIFY(live.waitForPayload(channelTopic(1), latestFlow));

    const QByteArray temperature = R"({"time":"2026-12-13T13:03:05.123Z","value":0.1,"label":"Temp \"A\"","stale":false})";
    // retained() connects as a separate client; its result tests true when the query worked and
    // dereferences to a map from topic to payload.
    const auto retained = TestSubscriber::retained(broker.port(), kPrefix + "/#");
    QVERIFY(retained);
    // Channel 1 holds 13.25, not 12.5: a later retained publish on a topic replaces the earlier
    // one.
    QCOMPARE(*retained, (Retained{{kStatus, "online"}, {channelTopic(1), latestFlow}, {channelTopic(2), temperature}}));
}

// Events go to a single event topic without the retain flag; the optional third argument adds a
// channel field to the JSON.
void TestMqttPublisher::eventsAreNotRetained()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber live(broker.port());
    QVERIFY(live.subscribe(kPrefix + "/event"));
    MqttPublisher publisher;
    QVERIFY(publisher.start(settingsFor(broker.url()), kBaseName));
    QVERIFY(waitForState(publisher, State::Connected));

    publisher.publishEvent(kTime, QStringLiteral("found KVD7351"));
    publisher.publishEvent(kTime, QStringLiteral("stale"), 3);
    // Two messages in total, because this subscription covers only the event topic.
    QVERIFY(live.waitFor([](const QList<TestSubscriber::Message> &messages) { return messages.size() == 2; }));
    const QList<QByteArray> events{R"({"time":"2026-12-13T13:03:05.123Z","event":"found KVD7351"})",
                                   R"({"time":"2026-12-13T13:03:05.123Z","event":"stale","channel":3})"};
    QCOMPARE(live.payloads(kPrefix + "/event"), events);

    const auto retained = TestSubscriber::retained(broker.port(), kPrefix + "/#");
    QVERIFY(retained);
    // Only status stays retained: both events reached the live subscriber, but the broker kept
    // neither.
    QCOMPARE(*retained, (Retained{{kStatus, "online"}}));
}

// publishStale republishes a channel's last reading with stale set to true, keeping its original
// time and value, and only when the channel has a reading that isn't already stale.
void TestMqttPublisher::staleRepublishesTheLastValue()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber live(broker.port());
    QVERIFY(live.subscribe(channelTopic(4)));
    MqttPublisher publisher;
    QVERIFY(publisher.start(settingsFor(broker.url()), kBaseName));
    QVERIFY(waitForState(publisher, State::Connected));

    publisher.publishStale(4); // no reading yet: nothing to mark
    publisher.publishReading(kTime, 4, 7.5f, QStringLiteral("Level"));
    publisher.publishStale(4);
    publisher.publishStale(4); // already stale: nothing new
    // A fresh reading clears the stale mark, so the next publishStale publishes again.
    publisher.publishReading(kTime.addSecs(10), 4, 8.0f, QStringLiteral("Level"));

    const QByteArray fresh = R"({"time":"2026-12-13T13:03:05.123Z","value":7.5,"label":"Level","stale":false})";
    const QByteArray stale = R"({"time":"2026-12-13T13:03:05.123Z","value":7.5,"label":"Level","stale":true})";
    // 8.0f is written as 8, and kTime plus ten seconds gives 13:03:15.123Z.
    const QByteArray freshAgain = R"({"time":"2026-12-13T13:03:15.123Z","value":8,"label":"Level","stale":false})";
    QVERIFY(live.waitForPayload(channelTopic(4), freshAgain));
    // Exactly three payloads: the first and third publishStale calls published nothing.
    QCOMPARE(live.payloads(channelTopic(4)), (QList<QByteArray>{fresh, stale, freshAgain}));

    // Stale while the broker holds it.
    publisher.publishStale(4);
    const QByteArray staleAgain = R"({"time":"2026-12-13T13:03:15.123Z","value":8,"label":"Level","stale":true})";
    QVERIFY(live.waitForPayload(channelTopic(4), staleAgain));
    const auto retained = TestSubscriber::retained(broker.port(), channelTopic(4));
    QVERIFY(retained);
    // The retained copy is the stale one, so a client that subscribes later also learns the value
    // is stale.
    QCOMPARE(*retained, (Retained{{channelTopic(4), staleAgain}}));
}

// stop() publishes a retained "offline" and disconnects before it returns, leaving the state Off
// after one stateChanged.
void TestMqttPublisher::onlineThenOfflineAfterStop()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber live(broker.port());
    QVERIFY(live.subscribe(kStatus));
    MqttPublisher publisher;
    QVERIFY(publisher.start(settingsFor(broker.url()), kBaseName));
    QVERIFY(live.waitForPayload(kStatus, "online"));

    // Created after connecting, so it counts only the change that stop() makes.
    QSignalSpy states(&publisher, &MqttPublisher::stateChanged);
    publisher.stop();
    QCOMPARE(publisher.state(), State::Off);
    QCOMPARE(states.size(), 1);
    // stop() waited for the broker to take "offline".
    const auto retained = TestSubscriber::retained(broker.port(), kStatus);
    QVERIFY(retained);
    QCOMPARE(*retained, (Retained{{kStatus, "offline"}}));
    QVERIFY(live.waitForPayload(kStatus, "offline"));
    QCOMPARE(live.payloads(kStatus), (QList<QByteArray>{"online", "offline"}));
    // A clean DISCONNECT, not a dropped link: the broker has no will to publish.
    QCOMPARE(broker.logCount("closed its connection"), 0);
}

// A separate process connects and publishes, then is killed, so the "offline" that follows can
// only come from the broker's last will.
void TestMqttPublisher::lastWillSaysOfflineWhenKilled()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber live(broker.port());
    QVERIFY(live.subscribe(kStatus));

    QProcess child;
    tieToParent(child);
    // The child receives the broker URL and the topic prefix, and writes "connected" and a newline
    // to its standard output once it is connected.
    child.start(QStringLiteral(PUBLISHER_CHILD_PATH), {broker.url(), QString::fromLatin1(kPrefix)});
    QVERIFY2(child.waitForStarted(kWaitMs), qPrintable(child.errorString()));
    QByteArray output;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     // Output is gathered across reads because "connected\n" can arrive split over
                     // more than one read.
                     output += child.readAllStandardOutput();
                     return output.contains("connected\n");
                 },
                 kWaitMs),
             child.readAllStandardError().constData());
    QVERIFY(live.waitForPayload(kStatus, "online"));

    // kill() ends the child without a DISCONNECT, so the broker publishes the will.
    child.kill();
    QVERIFY(child.waitForFinished(kWaitMs));
    QVERIFY(live.waitForPayload(kStatus, "offline"));
    QCOMPARE(live.payloads(kStatus), (QList<QByteArray>{"online", "offline"}));
    const auto retained = TestSubscriber::retained(broker.port(), kPrefix + "/#");
    QVERIFY(retained);
    QCOMPARE(retained->value(kStatus), QByteArray("offline"));
    const QByteArray reading = R"("value":1.5,"label":"Flow")";
    // The child's channel 1 reading stays retained; only value and label are checked, not its
    // time.
    QVERIFY(retained->value(channelTopic(1)).contains(reading));
}

// A restarted broker comes back empty; once reconnected, the publisher sends the newest reading of
// each channel again, including one made while it was cut off.
void TestMqttPublisher::brokerRestartGetsTheLatestValuesAgain()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    MqttPublisher publisher;
    // Pauses without a random part make the first pause exactly 1 s, as the reason text below
    // expects.
    publisher.setRetrySchedule(kPausesAtTheirCeiling);
    QSignalSpy states(&publisher, &MqttPublisher::stateChanged);
    QVERIFY(publisher.start(settingsFor(broker.url()), kBaseName));
    QVERIFY(waitForState(publisher, State::Connected));
    publisher.publishReading(kTime, 1, 1.0f, QStringLiteral("A"));
    publisher.publishReading(kTime, 2, 2.0f, QStringLiteral("B"));
    {
        TestSubscriber live(broker.port());
        QVERIFY(live.subscribe(channelTopic(2)));
        QVERIFY(live.waitFor([](const QList<TestSubscriber::Message> &messages) { return !messages.isEmpty(); }));
    }

    // The broker forgets its retained messages with its restart.
    QVERIFY(broker.stop());
    // Losing the broker gives Connecting, not Failed, and the reason ends with the pause before
    // the next attempt.
    QVERIFY(waitForState(publisher, State::Connecting));
    QVERIFY2(publisher.reason().endsWith(u"Reconnecting in 1 s."), qPrintable(publisher.reason()));
    // Published while disconnected; after the restart it has to replace channel 1's value from
    // before.
    publisher.publishReading(kTime.addSecs(5), 1, 10.0f, QStringLiteral("A"));
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    QVERIFY(waitForState(publisher, State::Connected));

    TestSubscriber after(broker.port());
    QVERIFY(after.subscribe(kPrefix + "/#"));
    // Three messages: status plus one retained reading for each of the two channels.
    QVERIFY(after.waitFor([](const QList<TestSubscriber::Message> &messages) { return messages.size() == 3; }));
    const auto retained = TestSubscriber::retained(broker.port(), kPrefix + "/#");
    QVERIFY(retained);
    QCOMPARE(*retained, (Retained{
                            {kStatus, "online"},
                            {channelTopic(1), MessageBuilder::readingPayload(kTime.addSecs(5), 10.0f, QStringLiteral("A"), false)},
                            {channelTopic(2), MessageBuilder::readingPayload(kTime, 2.0f, QStringLiteral("B"), false)},
                        }));
}

// Each row gives a user, the password written to the password file, the expected state and a text
// the reason must contain; an empty text matches any reason.
void TestMqttPublisher::credentials_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("reason");

    QTest::newRow("right password") << "ann" << QByteArray("ann-pass-7") << State::Connected << QString();
    QTest::newRow("wrong password") << "ann" << QByteArray("wrong-pass-7") << State::Failed
                                    << "not authorised; check the user name and the password";
    QTest::newRow("unknown user") << "bob" << QByteArray("ann-pass-7") << State::Failed
                                  << "not authorised; check the user name and the password";
}

void TestMqttPublisher::credentials()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, password);
    QFETCH(State, state);
    QFETCH(QString, reason);

    // The broker knows a single user and its password; the other rows use either a wrong password
    // or a user it does not know.
    BrokerProcess broker({.users = {{QStringLiteral("ann"), QStringLiteral("ann-pass-7")}}});
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    PublishSettings settings = settingsFor(broker.url());
    settings.username = user;
    // The password reaches the publisher only through a file, written in the broker's directory.
    settings.passwordFile = writePasswordFile(broker.directory() + QStringLiteral("/client.password"), password);

    // Capture starts before start(), so every line the publisher logs from then on is checked.
    const LogCapture log;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^The password goes to mqtt://127.0.0.1:\\d+ unencrypted; "
                                                           "use mqtts:// to protect it.$")));
    MqttPublisher publisher;
    QSignalSpy states(&publisher, &MqttPublisher::stateChanged);
    QVERIFY(publisher.start(settings, kBaseName));
    QVERIFY(waitForState(publisher, state));
    QVERIFY2(publisher.reason().contains(reason), qPrintable(publisher.reason()));
    // Stopping first means every state change is in the spy before the checks below.
    publisher.stop();

    // Neither a reason carried by stateChanged nor any captured log line may contain the password.
    for (const QList<QVariant> &change : std::as_const(states))
        QVERIFY2(!change.at(2).toString().contains(QString::fromLatin1(password)), qPrintable(change.at(2).toString()));
    for (const QString &line : LogCapture::lines())
        QVERIFY2(!line.contains(QString::fromLatin1(password)), qPrintable(line));
}

// A refused password keeps being retried, and each pause is twice the one before.
void TestMqttPublisher::refusedPasswordIsRetriedAtAGrowingPace()
{
    BrokerProcess broker({.users = {{QStringLiteral("ann"), QStringLiteral("ann-pass-7")}}});
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    PublishSettings settings = settingsFor(broker.url());
    settings.username = QStringLiteral("ann");
    settings.passwordFile = writePasswordFile(broker.directory() + QStringLiteral("/client.password"), "wrong-pass-7");

    MqttPublisher publisher;
    publisher.setRetrySchedule(kPausesAtTheirCeiling);
    QStringList failures;
    // Collects the reason of each Failed transition; this is passed as the context object, so the
    // connection ends when the test object does.
    connect(&publisher, &MqttPublisher::stateChanged, this, [&](State state, const QString &, const QString &reason) {
        if (state == State::Failed)
            failures.append(reason);
    });
    QVERIFY(publisher.start(settings, kBaseName));
    // Three refusals need about 1 s plus 2 s of pauses, well inside kWaitMs.
    QVERIFY(QTest::qWaitFor([&] { return failures.size() == 3; }, kWaitMs));

    // Each refusal names the pause before the next attempt, twice as long as the one before.
    QCOMPARE(failures.size(), 3);
    // Captures the pause at the end of a reason, for example "2 s" from "Retrying in 2 s.".
    const QRegularExpression pause(QStringLiteral("Retrying in (\\d+ s)\\.$"));
    QStringList pauses;
    for (const QString &failure : std::as_const(failures)) {
        QVERIFY2(failure.contains(u"not authorised"), qPrintable(failure));
        pauses.append(pause.match(failure).captured(1));
    }
    QCOMPARE(pauses, (QStringList{QStringLiteral("1 s"), QStringLiteral("2 s"), QStringLiteral("4 s")}));

    // The broker saw exactly those attempts, and no more during the next second and a half:
    // no hidden tight loop.
    QCOMPARE(broker.logCount("New connection from"), 3);
    // After the third refusal the next pause is 4 s, so these 1.5 s must pass with no new attempt.
    QTest::qWait(1500);
    QCOMPARE(broker.logCount("New connection from"), 3);
    QCOMPARE(failures.size(), 3);
}

// Whether the CA file is the authority that signed the broker's certificate, with the expected
// state and reason prefix.
void TestMqttPublisher::tls_data()
{
    QTest::addColumn<bool>("brokersAuthority");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("reason");

    QTest::newRow("authority that signed the broker") << true << State::Connected << QString();
    QTest::newRow("another authority") << false << State::Failed
                                       << "The broker's certificate was refused (certificate verify failed)";
}

void TestMqttPublisher::tls()
{
    QFETCH(bool, brokersAuthority);
    QFETCH(State, state);
    QFETCH(QString, reason);

    // A broker with a TLS listener at tlsUrl() as well as its plain listener at port().
    BrokerProcess broker({.tls = true});
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    PublishSettings settings = settingsFor(broker.tlsUrl());
    settings.caFile = broker.caFile();
    if (!brokersAuthority) {
        TestCertificates certificates(broker.directory());
        // makeAuthority creates an unrelated authority and returns its file path, or an empty path
        // when it fails.
        settings.caFile = certificates.makeAuthority(QStringLiteral("stranger"));
        QVERIFY2(!settings.caFile.isEmpty(), qPrintable(certificates.errorString()));
    }

    MqttPublisher publisher;
    publisher.setRetrySchedule(kPausesAtTheirCeiling);
    QVERIFY(publisher.start(settings, kBaseName));
    QVERIFY(waitForState(publisher, state));
    QVERIFY2(publisher.reason().startsWith(reason), qPrintable(publisher.reason()));
    if (state != State::Connected) {
        // A refused certificate is retried too; with the ceiling schedule the first pause is 1 s.
        QVERIFY2(publisher.reason().endsWith(u"Retrying in 1 s."), qPrintable(publisher.reason()));
        return;
    }
    // Over TLS to the broker, read back from its plain listener.
    publisher.publishReading(kTime, 1, 12.5f, QStringLiteral("Flow"));
    TestSubscriber live(broker.port());
    QVERIFY(live.subscribe(channelTopic(1)));
    const QByteArray reading = R"({"time":"2026-12-13T13:03:05.123Z","value":12.5,"label":"Flow","stale":false})";
    QVERIFY(live.waitForPayload(channelTopic(1), reading));
}

void TestMqttPublisher::waitingMessagesAreCapped()
{
    // The publisher's user is unknown to the broker at first: it keeps being refused, and what it
    // publishes meanwhile waits, until the broker learns the user.
    BrokerProcess broker({.users = {{QStringLiteral("watcher"), QStringLiteral("watch-pass")}}});
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber live(broker.port(), QStringLiteral("watcher"), QStringLiteral("watch-pass"));
    QVERIFY(live.subscribe(kPrefix + "/#"));

    PublishSettings settings = settingsFor(broker.url());
    settings.username = QStringLiteral("bench");
    settings.passwordFile = writePasswordFile(broker.directory() + QStringLiteral("/bench.password"), "bench-pass");
    MqttPublisher publisher;
    // First and longest pause are both 200 ms, so attempts come often and the reload below is
    // noticed quickly.
    publisher.setRetrySchedule(RetrySchedule(200ms, 200ms));
    QVERIFY(publisher.start(settings, kBaseName));
    // Failed here means refused; from now on, published messages wait in the queue.
    QVERIFY(waitForState(publisher, State::Failed));

    // 12,002 messages for room for 10,000: the channel 4 reading is the oldest reading, and
    // goes first; the event outlives every reading.
    constexpr int kReadings = 12000;
    // The publisher warns once the number of waiting messages passes 10,000.
    QTest::ignoreMessage(QtWarningMsg, "More than 10000 messages are waiting for the broker; the oldest readings are dropped.");
    publisher.publishEvent(kTime, QStringLiteral("found KVD7351"));
    publisher.publishReading(kTime, 4, 4.0f, QStringLiteral("Four"));
    for (int i = 0; i < kReadings; ++i)
        publisher.publishReading(kTime.addMSecs(i), 1 + i % 2, float(i), QStringLiteral("A"));
    // 12,002 waiting minus room for 10,000 leaves 2002 dropped: the channel 4 reading and readings
    // 0 to 2000, while the event stays.
    QCOMPARE(publisher.droppedCount(), 2002);

    // The summary of what was dropped is expected once the reload lets the publisher connect.
    QTest::ignoreMessage(QtWarningMsg, "Dropped 2002 messages that waited for the broker, the oldest readings first.");
    // setUser followed by reload() teaches the running broker the publisher's user, so the next
    // retry is accepted.
    broker.setUser(QStringLiteral("bench"), QStringLiteral("bench-pass"));
    QVERIFY(broker.reload());
    QVERIFY(waitForState(publisher, State::Connected));

    // The channel 4 reading was dropped from the queue but is its channel's latest: it comes last.
    const QByteArray four = MessageBuilder::readingPayload(kTime, 4.0f, QStringLiteral("Four"), false);
    QVERIFY(live.waitForPayload(channelTopic(4), four));
    const QByteArray event = R"({"time":"2026-12-13T13:03:05.123Z","event":"found KVD7351"})";
    QCOMPARE(live.payloads(kPrefix + "/event"), QList<QByteArray>{event});
    const QList<QByteArray> one = live.payloads(channelTopic(1));
    const QList<QByteArray> two = live.payloads(channelTopic(2));
    // Readings 2001 to 11999 make 9999; with the event they are the 10,000 that were kept.
    QCOMPARE(one.size() + two.size(), 9999);
    // The oldest 2001 of them were dropped: 0 to 2000.
    QCOMPARE(two.first(), MessageBuilder::readingPayload(kTime.addMSecs(2001), 2001.0f, QStringLiteral("A"), false));
    QCOMPARE(one.first(), MessageBuilder::readingPayload(kTime.addMSecs(2002), 2002.0f, QStringLiteral("A"), false));
    QCOMPARE(one.last(), MessageBuilder::readingPayload(kTime.addMSecs(11998), 11998.0f, QStringLiteral("A"), false));
    QCOMPARE(two.last(), MessageBuilder::readingPayload(kTime.addMSecs(11999), 11999.0f, QStringLiteral("A"), false));
    QCOMPARE(live.payloads(channelTopic(4)), QList<QByteArray>{four});
    // Channel 4's reading comes after the whole queue, as the very last message.
    QCOMPARE(live.messages().last().topic, channelTopic(4));

    // The retained query needs the subscriber's credentials as well, since this broker checks
    // users.
    const auto retained = TestSubscriber::retained(broker.port(), kPrefix + "/#", QStringLiteral("watcher"),
                                                   QStringLiteral("watch-pass"));
    QVERIFY(retained);
    QCOMPARE(*retained, (Retained{{kStatus, "online"}, {channelTopic(1), one.last()}, {channelTopic(2), two.last()},
                                  {channelTopic(4), four}}));
}

// With a discovery prefix set, each listed channel gets a retained config under that prefix that
// points at its channel topic and the status topic; a channel taken off the list has its config
// cleared.
void TestMqttPublisher::discoveryFollowsTheShownChannels()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber live(broker.port());
    QVERIFY(live.subscribe("homeassistant/#"));
    const QByteArray flowConfig = "homeassistant/sensor/instrument-monitor_bench/channel_1/config";
    const QByteArray tempConfig = "homeassistant/sensor/instrument-monitor_bench/channel_3/config";

    PublishSettings settings = settingsFor(broker.url());
    settings.discovery = QStringLiteral("homeassistant");
    MqttPublisher publisher;
    // Channels and labels to announce, with a 2 s period; set before start(), they are published
    // once connected.
    publisher.setDiscoveryChannels({{1, QStringLiteral("Flow")}, {3, QStringLiteral("Temp")}}, 2s);
    QVERIFY(publisher.start(settings, kBaseName));
    QVERIFY(waitForState(publisher, State::Connected));
    QVERIFY(live.waitFor([](const QList<TestSubscriber::Message> &messages) { return messages.size() == 2; }));

    const QJsonObject flow = QJsonDocument::fromJson(live.payloads(flowConfig).value(0)).object();
    QCOMPARE(flow.value(QStringLiteral("name")).toString(), QStringLiteral("Flow"));
    QCOMPARE(flow.value(QStringLiteral("state_topic")).toString(), QString::fromLatin1(channelTopic(1)));
    QCOMPARE(flow.value(QStringLiteral("availability_topic")).toString(), QString::fromLatin1(kStatus));
    // The 2 s period gives an expire_after of 6.
    QCOMPARE(flow.value(QStringLiteral("expire_after")).toInt(), 6);
    const QJsonObject temp = QJsonDocument::fromJson(live.payloads(tempConfig).value(0)).object();
    QCOMPARE(temp.value(QStringLiteral("state_topic")).toString(), QString::fromLatin1(channelTopic(3)));
    // Each channel's config has its own unique_id.
    QVERIFY(temp.value(QStringLiteral("unique_id")).toString() != flow.value(QStringLiteral("unique_id")).toString());

    // Channel 3 no longer shown, and no periodic cycle: its configuration goes, and nothing expires.
    publisher.setDiscoveryChannels({{1, QStringLiteral("Flow")}}, std::nullopt);
    // An empty retained payload removes the retained message on that topic, and the live
    // subscriber receives it as an empty message.
    QVERIFY(live.waitForPayload(tempConfig, QByteArray()));
    const auto retained = TestSubscriber::retained(broker.port(), "homeassistant/#");
    QVERIFY(retained);
    QCOMPARE(retained->keys(), QList<QByteArray>{flowConfig});
    // With no period, the config that remains is sent again without expire_after.
    QVERIFY(!QJsonDocument::fromJson(retained->value(flowConfig)).object().contains(QStringLiteral("expire_after")));
}

// reset() runs the destructor while a reading waits and a retry pause is under way; the test
// passes when that returns.
void TestMqttPublisher::destroyedWhileWaitingToRetry()
{
    BrokerProcess broker; // never started: nothing listens on its port
    auto publisher = std::make_unique<MqttPublisher>();
    QVERIFY(publisher->start(settingsFor(broker.url()), kBaseName));
    QVERIFY(waitForState(*publisher, State::Failed));
    // Nothing listens on the port, so the connection is refused and the reason starts with that.
    QVERIFY2(publisher->reason().startsWith(u"Cannot reach the broker: Connection refused."),
             qPrintable(publisher->reason()));
    // The network thread sleeps towards its next attempt; it must end now, not then.
    publisher->publishReading(kTime, 1, 1.0f, QStringLiteral("Flow"));
    publisher.reset();
}

// Alarm reports are retained on alarm/<channel>, with a problem-class binary sensor config for
// discovery; a report of std::nullopt removes that channel's alarm.
void TestMqttPublisher::alarmsAreRetainedWithAProblemSensor()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    MqttPublisher publisher;
    PublishSettings settings = settingsFor(broker.url());
    settings.discovery = QStringLiteral("homeassistant");
    // A high alarm, not acknowledged, of priority "alarm", at limit 40 with value 40.5, since
    // kTime.
    MessageBuilder::AlarmReport high;
    high.state = QStringLiteral("high");
    high.acknowledged = false;
    high.priority = QStringLiteral("alarm");
    high.limit = 40;
    high.value = 40.5f;
    high.since = kTime;
    // Known before the connection: it goes when the connection comes.
    publisher.publishAlarm(1, high);
    QVERIFY(publisher.start(settings, kBaseName));
    QVERIFY(waitForState(publisher, State::Connected));
    // Channel 3 gets a report and then std::nullopt, so in the end no alarm/3 topic may be
    // retained.
    publisher.publishAlarm(3, high);
    publisher.publishAlarm(3, std::nullopt); // limits gone: the broker forgets it

    const QByteArray alarmTopic = kPrefix + "/alarm/1";
    // no_data is false in the payload although the report here never sets it.
    const QByteArray payload = R"({"state":"high","acknowledged":false,"no_data":false,"priority":"alarm",)"
                               R"("limit":40,"value":40.5,"since":"2026-12-13T13:03:05.123Z"})";
    const QByteArray sensor = "homeassistant/binary_sensor/instrument-monitor_bench/alarm_1/config";
    // Polled until all three conditions hold at once, since the alarm publishes and the removal
    // reach the broker asynchronously.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // "#" covers every retained topic, discovery configs included.
            const auto retained = TestSubscriber::retained(broker.port(), "#");
            return retained && retained->value(alarmTopic) == payload && retained->contains(sensor)
                   && !retained->contains(kPrefix + "/alarm/3");
        },
        kWaitMs));
    const auto retained = TestSubscriber::retained(broker.port(), "homeassistant/binary_sensor/#");
    QVERIFY(retained);
    // Only channel 1's sensor config is left; none remains for channel 3.
    QCOMPARE(retained->keys(), QList<QByteArray>{sensor});
    const QJsonObject config = QJsonDocument::fromJson(retained->value(sensor)).object();
    QCOMPARE(config.value(u"device_class").toString(), QStringLiteral("problem"));
    QCOMPARE(config.value(u"state_topic").toString(), QString::fromLatin1(alarmTopic));
}

// One row for each value of allowCommands.
void TestMqttPublisher::alarmsAreAcknowledgedOnlyWhenCommandsAreAllowed_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("commands allowed") << true;
    QTest::newRow("commands not allowed (the default)") << false;
}

// Acknowledgements arrive on alarm/<n>/ack; of the live commands for 9, 02 and 2, and the retained
// one for 4, only channel 2's may raise alarmAcknowledgeRequested, and only when commands are
// allowed.
void TestMqttPublisher::alarmsAreAcknowledgedOnlyWhenCommandsAreAllowed()
{
    QFETCH(bool, allowed);
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber other(broker.port());
    QVERIFY(other.subscribe(kPrefix + "/status"));
    // A retained command is old news that the broker replays on every connection: never taken.
    QVERIFY(other.publish(kPrefix + "/alarm/4/ack", "yes", true));
    // Waits on the broker before the publisher starts, so the retained command is already there
    // for the broker to replay to it.
    QVERIFY(other.sync());

    MqttPublisher publisher;
    PublishSettings settings = settingsFor(broker.url());
    settings.allowCommands = allowed;
    QSignalSpy acks(&publisher, &MqttPublisher::alarmAcknowledgeRequested);
    QVERIFY(publisher.start(settings, kBaseName));
    QVERIFY(waitForState(publisher, State::Connected));
    // The other client seeing "online" confirms the publisher is live before the commands are
    // sent.
    QVERIFY(other.waitForPayload(kStatus, "online"));

    QVERIFY(other.publish(kPrefix + "/alarm/9/ack", ""));
    QVERIFY(other.publish(kPrefix + "/alarm/02/ack", ""));
    QVERIFY(other.publish(kPrefix + "/alarm/2/ack", "yes"));
    QVERIFY(other.sync());
    if (allowed) {
        // wait() returns false if the signal already arrived before the call, so a spy that is not
        // empty also counts.
        QVERIFY(acks.wait(kWaitMs) || !acks.isEmpty());
        QCOMPARE(acks.size(), 1);
        QCOMPARE(acks.at(0).at(0).toInt(), 2);
    } else {
        // With commands refused there is no signal to wait for; 300 ms gives a wrong emission time
        // to show up.
        QTest::qWait(300);
        QCOMPARE(acks.size(), 0);
    }
}

QTEST_GUILESS_MAIN(TestMqttPublisher)
#include "tst_mqtt_publisher.moc"
