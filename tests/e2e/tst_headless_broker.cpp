// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_copy.h"
#include "sim_process.h"
#include "publish/broker_process.h"
#include "publish/test_subscriber.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr auto kStartTimeout = 10s;
// The first query goes out one search interval (2.5 s) after the start; only a fault waits longer.
constexpr auto kFoundTimeout = 15s;
constexpr auto kEndTimeout = 5s;
// Connection attempts are 1, 2, 4, 8 s apart: after the third, the fourth is 4 s away. Within this
// wait a fixed pace of 1 s would make two more attempts, and a tight loop dozens.
constexpr auto kAfterTheThirdAttempt = 2500ms;

constexpr int kChannelCount = 8;

constexpr int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

// A sample time of 0: one reading of each channel right after the identification, and no more
// unless the instrument sends them unasked.
const QByteArray kSettings = "1,\"9600\",\"-\",0,\"KVD7351\"\r\n\"Flow\",\"Temp\",\"Level\",\"Pressure\"\r\n"
                             "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"MyLabel8\"\r\n";

const QByteArray kPrefix = "instrument-monitor/oven";
const QByteArray kStatus = kPrefix + "/status";

QByteArray channelTopic(int channel)
{
    return kPrefix + "/channel/" + QByteArray::number(channel);
}

// A headless copy named "oven" that publishes as its companion file "oven.conf" says, beside its
// simulated instrument, with no display at all.
struct PublishingOven
{
    MonitorCopy monitor{QStringLiteral("oven")};
    std::unique_ptr<SimProcess> sim;

    // The companion file's [publish] section, one "key=value" a line.
    bool start(const QStringList &publish, const QStringList &simArguments = {})
    {
        if (!monitor.isValid() || !monitor.writeSettings(kSettings))
            return false;
        QFile companion(monitor.filePath(QStringLiteral("oven.conf")));
        if (!companion.open(QIODevice::WriteOnly)
            || companion.write(("[publish]\n" + publish.join(u'\n') + u'\n').toUtf8()) < 0)
            return false;
        companion.close();
        sim = std::make_unique<SimProcess>(QStringList{QStringLiteral("--link"), monitor.filePath(QStringLiteral("com1"))}
                                           + simArguments);
        if (!sim->waitForDevices(1, kStartTimeout))
            return false;
        monitor.start({}, {QStringLiteral("--headless")},
                      {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")});
        return true;
    }
    // A file of the monitor's folder that only its owner may read, as a password file must be.
    bool writePrivateFile(const QString &name, const QByteArray &content)
    {
        QFile file(monitor.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
               && file.write(content) == content.size();
    }
    QString log() { return QString::fromLocal8Bit(monitor.errorOutput()); }
};

bool hasAllChannels(const QMap<QByteArray, QByteArray> &retained)
{
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        if (!retained.contains(channelTopic(channel)))
            return false;
    }
    return true;
}

} // namespace

// The headless monitor against a broker of the test's own, in the ways a service meets one: the
// broker restarting under it, a password it refuses, TLS with a private authority, and readings
// that go stale when the instrument goes.
class TestHeadlessBroker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readingsTurnStaleWhenThePortFails();
    void brokerRestartGetsTheLatestValuesAgain();
    void refusedPasswordIsLoggedAndRetriedAtAGrowingPace();
    void publishesOverTlsWithAPrivateAuthority();
    void refusedCertificateIsLoggedWithItsReason();
    void alarmReachesTheLogTheRecordAndTheBroker();
};

void TestHeadlessBroker::readingsTurnStaleWhenThePortFails()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber subscriber(broker.port());
    QVERIFY(subscriber.subscribe(kPrefix + "/channel/+"));

    // Readings every 0.2 s, each value a count, so that a stale value can be told from the others.
    PublishingOven f;
    QVERIFY(f.start({QStringLiteral("url=") + broker.url()},
                    {QStringLiteral("--push-every"), QStringLiteral("0.2"), QStringLiteral("--counting")}));
    QVERIFY2(subscriber.waitFor([](const QList<TestSubscriber::Message> &messages) {
        return std::any_of(messages.cbegin(), messages.cend(), [](const TestSubscriber::Message &message) {
            return message.topic == channelTopic(8) && message.payload.contains("\"value\":3,");
        });
    }, kFoundTimeout), qPrintable(f.log()));

    // The cable is pulled: the simulator ends and its device with it.
    QVERIFY(f.sim->terminate(kEndTimeout));
    QVERIFY2(subscriber.waitFor([](const QList<TestSubscriber::Message> &messages) {
        return std::count_if(messages.cbegin(), messages.cend(), [](const TestSubscriber::Message &message) {
                   return message.payload.contains("\"stale\":true");
               }) >= kChannelCount;
    }), qPrintable(f.log()));

    // Every channel's last value once more, marked stale, and that is what the broker keeps.
    const auto retained = TestSubscriber::retained(broker.port(), kPrefix + "/channel/+");
    QVERIFY(retained);
    for (int channel = 1; channel <= kChannelCount; ++channel) {
        const QList<QByteArray> payloads = subscriber.payloads(channelTopic(channel));
        QVERIFY(payloads.size() >= 2);
        QByteArray lastFresh = payloads.at(payloads.size() - 2);
        QVERIFY2(lastFresh.endsWith(",\"stale\":false}"), lastFresh.constData());
        const QByteArray expected = lastFresh.replace(",\"stale\":false}", ",\"stale\":true}");
        QCOMPARE(payloads.constLast(), expected);
        QCOMPARE(retained->value(channelTopic(channel)), expected);
    }
}

void TestHeadlessBroker::brokerRestartGetsTheLatestValuesAgain()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    PublishingOven f;
    QVERIFY(f.start({QStringLiteral("url=") + broker.url()}));

    // One reading of each channel after the identification, and no more: whatever the broker
    // holds after its restart, the monitor sent it again.
    std::optional<QMap<QByteArray, QByteArray>> before;
    QTRY_VERIFY2_WITH_TIMEOUT((before = TestSubscriber::retained(broker.port(), kPrefix + "/#")) && hasAllChannels(*before),
                              qPrintable(f.log()), milliseconds(kFoundTimeout));
    QCOMPARE(before->value(kStatus), QByteArray("online"));

    QVERIFY(broker.stop());
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(TestSubscriber::retained(broker.port(), kPrefix + "/#").value_or(QMap<QByteArray, QByteArray>{}),
                              *before, milliseconds(kFoundTimeout));
    // The log tells the story: the broker went, and the monitor is back.
    const QString log = f.log();
    QVERIFY2(log.contains(QRegularExpression(QStringLiteral(": connecting\\. The broker closed the connection\\."))),
             qPrintable(log));
    QCOMPARE(log.count(QRegularExpression(QStringLiteral("Publishing to mqtt://127\\.0\\.0\\.1:\\d+: connected\\n"))), 2);
}

void TestHeadlessBroker::refusedPasswordIsLoggedAndRetriedAtAGrowingPace()
{
    const QByteArray kWrongPassword = "wrong-Pass-42";
    BrokerProcess broker({.users = {{QStringLiteral("oven"), QStringLiteral("right-Pass-42")}}});
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    PublishingOven f;
    QVERIFY(f.writePrivateFile(QStringLiteral("oven.password"), kWrongPassword));
    QVERIFY(f.start({QStringLiteral("url=") + broker.url(), QStringLiteral("username=oven"),
                     QStringLiteral("password_file=oven.password")}));

    // Three attempts take at most 1 + 2 s of pauses.
    QTRY_VERIFY2_WITH_TIMEOUT(broker.logCount("New connection from") >= 3, broker.log().constData(),
                              milliseconds(kFoundTimeout));
    QTest::qWait(milliseconds(kAfterTheThirdAttempt));
    const int attempts = broker.logCount("New connection from");

    // Every refusal is logged with the pause before the next attempt, drawn at random below a
    // ceiling that doubles from 1 s; no attempt goes unlogged, so there is no hidden tight loop.
    const QString log = f.log();
    const QRegularExpression refused(QStringLiteral(": failed. The broker refused the connection: not authorised; "
                                                    "check the user name and the password. Retrying in "
                                                    "(\\d+(?:\\.\\d)?) (s|ms)\\."));
    QList<double> pausesMs;
    for (auto match = refused.globalMatch(log); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        pausesMs << found.captured(1).toDouble() * (found.captured(2) == u"s" ? 1000 : 1);
    }
    QVERIFY2(pausesMs.size() >= 3, qPrintable(log));
    for (qsizetype i = 0; i < 3; ++i)
        QVERIFY2(pausesMs[i] > 0 && pausesMs[i] <= 1000 << i, qPrintable(log));
    QVERIFY2(attempts <= pausesMs.size() + 2, qPrintable(log));
    QVERIFY2(!log.contains(QString::fromLatin1(kWrongPassword)), qPrintable(log));
    QCOMPARE(f.monitor.signalAndWait(SIGTERM, kEndTimeout), 0);
    QVERIFY(!f.log().contains(QString::fromLatin1(kWrongPassword)));
}

void TestHeadlessBroker::publishesOverTlsWithAPrivateAuthority()
{
    BrokerProcess broker({.tls = true});
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber subscriber(broker.port());
    QVERIFY(subscriber.subscribe(kPrefix + "/#"));

    PublishingOven f;
    QVERIFY(f.start({QStringLiteral("url=") + broker.tlsUrl(), QStringLiteral("ca_file=") + broker.caFile()}));
    QVERIFY2(subscriber.waitForPayload(kStatus, "online"), qPrintable(f.log()));
    QVERIFY2(subscriber.waitFor([](const QList<TestSubscriber::Message> &messages) {
        return std::any_of(messages.cbegin(), messages.cend(), [](const TestSubscriber::Message &message) {
            return message.topic == channelTopic(1) && message.payload.contains("\"label\":\"Flow\"");
        });
    }, kFoundTimeout), qPrintable(f.log()));
    QVERIFY2(f.log().contains(QStringLiteral("Publishing to %1: connected").arg(broker.tlsUrl())), qPrintable(f.log()));
}

void TestHeadlessBroker::refusedCertificateIsLoggedWithItsReason()
{
    // The authority that signed the broker's certificate is not among the system's.
    BrokerProcess broker({.tls = true});
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    PublishingOven f;
    QVERIFY(f.start({QStringLiteral("url=") + broker.tlsUrl()}));
    const QString reason = QStringLiteral(
        "Publishing to %1: failed. The broker's certificate was refused (certificate verify failed); for a private "
        "certificate authority set publish/ca_file. Retrying in ").arg(broker.tlsUrl());
    QTRY_VERIFY2_WITH_TIMEOUT(f.log().contains(reason), qPrintable(f.log()), milliseconds(kStartTimeout));
}

void TestHeadlessBroker::alarmReachesTheLogTheRecordAndTheBroker()
{
    BrokerProcess broker;
    QVERIFY2(broker.start(), qPrintable(broker.errorString()));
    TestSubscriber subscriber(broker.port());
    QVERIFY(subscriber.subscribe(kPrefix + "/alarm/+"));

    // Flow ramps up by 0.5 a reading from 38, a reading every 0.2 s: 40.5 at the sixth reading,
    // beyond the high limit, which must hold for a second before the alarm rises.
    PublishingOven f;
    QVERIFY(f.start({QStringLiteral("url=") + broker.url(), QStringLiteral("[alarms]"), QStringLiteral("1\\high=40"),
                     QStringLiteral("1\\delay=1"), QStringLiteral("2\\low=-5"), QStringLiteral("2\\priority=warning")},
                    {QStringLiteral("--push-every"), QStringLiteral("0.2"), QStringLiteral("--value"),
                     QStringLiteral("1=38:0.5")}));
    QVERIFY2(subscriber.waitFor([](const QList<TestSubscriber::Message> &messages) {
        return std::any_of(messages.cbegin(), messages.cend(), [](const TestSubscriber::Message &message) {
            return message.topic == kPrefix + "/alarm/1" && message.payload.contains("\"state\":\"high\"");
        });
    }, kFoundTimeout), qPrintable(f.log()));

    const auto retained = TestSubscriber::retained(broker.port(), kPrefix + "/alarm/+");
    QVERIFY(retained);
    const QByteArray high = retained->value(kPrefix + "/alarm/1");
    QVERIFY2(high.contains("\"acknowledged\":false") && high.contains("\"priority\":\"alarm\"")
                 && high.contains("\"limit\":40"),
             high.constData());
    QVERIFY2(retained->value(kPrefix + "/alarm/2").contains("\"state\":\"normal\""),
             retained->value(kPrefix + "/alarm/2").constData());

    QCOMPARE(f.monitor.signalAndWait(SIGTERM, kEndTimeout), 0);
    const QString log = f.log();
    static const QRegularExpression raised(QStringLiteral(R"(Channel 1 \(Flow\): alarm high, value (4[0-9.]+), limit 40)"));
    const QRegularExpressionMatch match = raised.match(log);
    QVERIFY2(match.hasMatch(), qPrintable(log));
    QVERIFY(match.captured(1).toDouble() >= 41); // a second beyond 40 (five readings) at least

    QFile record(QDir(f.monitor.filePath(QStringLiteral("oven-records")))
                     .filePath(QDate::currentDate().toString(Qt::ISODate) + QLatin1String(".csv")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QByteArray rows = record.readAll();
    QVERIFY2(rows.contains(",1,Flow," + match.captured(1).toLatin1() + ",alarm high\n"), rows.right(2000).constData());
}

QTEST_GUILESS_MAIN(TestHeadlessBroker)
#include "tst_headless_broker.moc"
