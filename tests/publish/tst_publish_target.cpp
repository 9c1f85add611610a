// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "publish/publish_target.h"
#include "settings/ini_document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#endif

// The settings as the companion file holds them, checked: what the connection gets, or the
// reason the user reads.
class TestPublishTarget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void brokerAddress_data();
    void brokerAddress();
    void passwordFile_data();
    void passwordFile();
    void passwordNeedsAUserName();
    void passwordFileThatIsNoPlainFile_data();
    void passwordFileThatIsNoPlainFile();
    void refusalNamesTheBrokerAndTheSetting();
    void longValuesAreCutInReasons();
    void topicPrefix_data();
    void topicPrefix();
    void discovery_data();
    void discovery();
    void certificateAuthority_data();
    void certificateAuthority();
    void readFromTheCompanionFile();

private:
    QTemporaryDir m_dir;
};

namespace {
PublishSettings withUrl(const QString &url)
{
    PublishSettings settings;
    settings.url = url;
    return settings;
}

QString writeFile(const QString &path, const QByteArray &contents, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        return {};
    file.close();
    file.setPermissions(permissions);
    return path;
}
} // namespace

void TestPublishTarget::brokerAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("failure"); // a part of the reason; empty: accepted

    QTest::newRow("mqtt, default port") << "mqtt://broker.lab" << QByteArray("broker.lab") << 1883 << false
                                        << "mqtt://broker.lab:1883" << QString();
    QTest::newRow("mqtts, default port") << "mqtts://broker.lab" << QByteArray("broker.lab") << 8883 << true
                                         << "mqtts://broker.lab:8883" << QString();
    QTest::newRow("port given") << "mqtt://10.0.0.7:11883" << QByteArray("10.0.0.7") << 11883 << false
                                << "mqtt://10.0.0.7:11883" << QString();
    QTest::newRow("capitals") << "MQTTS://Broker.Lab:9000" << QByteArray("broker.lab") << 9000 << true
                              << "mqtts://broker.lab:9000" << QString();
    QTest::newRow("IPv6 literal") << "mqtt://[::1]:1884" << QByteArray("::1") << 1884 << false << "mqtt://[::1]:1884"
                                  << QString();
    QTest::newRow("trailing slash") << "mqtt://broker.lab/" << QByteArray("broker.lab") << 1883 << false
                                    << "mqtt://broker.lab:1883" << QString();

    QTest::newRow("other scheme") << "http://broker.lab" << QByteArray() << 0 << false << QString()
                                  << "is not mqtt://host[:port] or mqtts://host[:port]";
    QTest::newRow("no scheme") << "broker.lab:1883" << QByteArray() << 0 << false << QString()
                               << "is not mqtt://host[:port] or mqtts://host[:port]";
    QTest::newRow("no host") << "mqtt://:1883" << QByteArray() << 0 << false << QString() << "names no host";
    QTest::newRow("port zero") << "mqtt://broker.lab:0" << QByteArray() << 0 << false << QString() << "has port 0";
    QTest::newRow("port too large") << "mqtt://broker.lab:65536" << QByteArray() << 0 << false << QString()
                                    << "is not mqtt://host[:port]";
    QTest::newRow("port not a number") << "mqtt://broker.lab:x" << QByteArray() << 0 << false << QString()
                                       << "is not mqtt://host[:port]";
    QTest::newRow("path") << "mqtt://broker.lab/sensors" << QByteArray() << 0 << false << QString()
                          << "holds more than mqtt://host[:port]";
    QTest::newRow("query") << "mqtt://broker.lab?x=1" << QByteArray() << 0 << false << QString()
                           << "holds more than mqtt://host[:port]";
    QTest::newRow("credentials in the address") << "mqtt://ann:s3cret@broker.lab" << QByteArray() << 0 << false
                                                << QString() << "must not hold a user name or password";
}

void TestPublishTarget::brokerAddress()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(QString, broker);
    QFETCH(QString, failure);

    const PublishTarget::Resolution resolution = PublishTarget::resolve(withUrl(url), QStringLiteral("bench"));
    if (!failure.isEmpty()) {
        QVERIFY(!resolution.target);
        QVERIFY2(resolution.failure.contains(failure), qPrintable(resolution.failure));
        QVERIFY2(!resolution.failure.contains(u"s3cret"), qPrintable(resolution.failure));
        return;
    }
    QVERIFY2(resolution.target, qPrintable(resolution.failure));
    QCOMPARE(resolution.target->host, host);
    QCOMPARE(resolution.target->port, port);
    QCOMPARE(resolution.target->tls, tls);
    QCOMPARE(resolution.target->broker, broker);
}

void TestPublishTarget::passwordFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QFile::Permissions>("permissions");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("failure");

    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("owner only, line feed") << QByteArray("s3cret\n") << owner << QByteArray("s3cret") << QString();
    QTest::newRow("owner read only, CR LF") << QByteArray("s3cret\r\n") << QFile::Permissions(QFile::ReadOwner)
                                            << QByteArray("s3cret") << QString();
    QTest::newRow("no line end, inner blanks kept") << QByteArray(" s3 cret ") << owner << QByteArray(" s3 cret ")
                                                    << QString();
    QTest::newRow("first line only") << QByteArray("s3cret\nsecond line\n") << owner << QByteArray("s3cret")
                                     << QString();
#ifdef Q_OS_UNIX
    QTest::newRow("group can read") << QByteArray("s3cret\n") << (owner | QFile::ReadGroup) << QByteArray()
                                    << "can be read or changed by other users";
    QTest::newRow("anyone can read") << QByteArray("s3cret\n") << (owner | QFile::ReadOther) << QByteArray()
                                     << "can be read or changed by other users";
    QTest::newRow("group can write") << QByteArray("s3cret\n") << (owner | QFile::WriteGroup) << QByteArray()
                                     << "can be read or changed by other users";
#endif
    QTest::newRow("empty") << QByteArray() << owner << QByteArray() << "is empty";
    QTest::newRow("empty first line") << QByteArray("\ns3cret\n") << owner << QByteArray() << "is empty";
    QTest::newRow("too large") << QByteArray(5000, 'x') << owner << QByteArray() << "too large";
    QTest::newRow("4 KiB, the most") << QByteArray(4096, 'x') << owner << QByteArray(4096, 'x') << QString();
    QTest::newRow("4 KiB and a byte") << QByteArray(4097, 'x') << owner << QByteArray() << "larger than 4096 bytes";
}

void TestPublishTarget::passwordFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QFile::Permissions, permissions);
    QFETCH(QByteArray, password);
    QFETCH(QString, failure);

    PublishSettings settings = withUrl(QStringLiteral("mqtt://broker.lab"));
    settings.username = QStringLiteral("ann");
    settings.passwordFile = writeFile(m_dir.filePath(QStringLiteral("password")), contents, permissions);
    QVERIFY(!settings.passwordFile.isEmpty());

    const PublishTarget::Resolution resolution = PublishTarget::resolve(settings, QStringLiteral("bench"));
    if (!failure.isEmpty()) {
        QVERIFY(!resolution.target);
        QVERIFY2(resolution.failure.contains(failure), qPrintable(resolution.failure));
        QVERIFY2(!resolution.failure.contains(u"s3cret"), qPrintable(resolution.failure));
        return;
    }
    QVERIFY2(resolution.target, qPrintable(resolution.failure));
    QCOMPARE(resolution.target->username, QByteArray("ann"));
    QCOMPARE(resolution.target->password, password);
    QVERIFY(resolution.target->sendsPasswordInClear());
}

void TestPublishTarget::passwordNeedsAUserName()
{
    PublishSettings settings = withUrl(QStringLiteral("mqtts://broker.lab"));
    settings.passwordFile = writeFile(m_dir.filePath(QStringLiteral("lonely")), "s3cret\n", QFile::ReadOwner);
    PublishTarget::Resolution resolution = PublishTarget::resolve(settings, QStringLiteral("bench"));
    QVERIFY(!resolution.target);
    QVERIFY2(resolution.failure.contains(u"without a user name"), qPrintable(resolution.failure));

    settings.passwordFile = m_dir.filePath(QStringLiteral("missing"));
    settings.username = QStringLiteral("ann");
    resolution = PublishTarget::resolve(settings, QStringLiteral("bench"));
    QVERIFY(!resolution.target);
    QVERIFY2(resolution.failure.contains(u"does not exist"), qPrintable(resolution.failure));

    // A user name alone is fine, and over TLS a password is not sent in clear.
    settings.passwordFile.clear();
    resolution = PublishTarget::resolve(settings, QStringLiteral("bench"));
    QVERIFY2(resolution.target, qPrintable(resolution.failure));
    QVERIFY(resolution.target->password.isEmpty());
    QVERIFY(!resolution.target->sendsPasswordInClear());
}

void TestPublishTarget::passwordFileThatIsNoPlainFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure");

#ifdef Q_OS_UNIX
    // A pipe blocked the opening for ever; a device was read without end.
    QTest::newRow("named pipe") << "fifo" << "is not a regular file";
    QTest::newRow("character device") << "device" << "is not a regular file";
    QTest::newRow("link to a private file") << "link" << "symbolic link";
    QTest::newRow("dangling link") << "dangling" << "symbolic link";
#endif
    QTest::newRow("folder") << "folder" << "is not a regular file";
}

void TestPublishTarget::passwordFileThatIsNoPlainFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);

    const QString path = m_dir.filePath(QStringLiteral("password-") + kind);
    QString used = path;
    if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    }
#ifdef Q_OS_UNIX
    else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == u"device") {
        used = QStringLiteral("/dev/zero");
    } else if (kind == u"link") {
        const QString target = writeFile(m_dir.filePath(QStringLiteral("real-password")), "s3cret\n",
                                         QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QFile::link(target, path));
    } else if (kind == u"dangling") {
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("nowhere")), path));
    }
#endif
    PublishSettings settings = withUrl(QStringLiteral("mqtt://broker.lab"));
    settings.username = QStringLiteral("ann");
    settings.passwordFile = used;
    const PublishTarget::Resolution resolution = PublishTarget::resolve(settings, QStringLiteral("bench"));
    QVERIFY(!resolution.target);
    QVERIFY2(resolution.failure.contains(failure), qPrintable(resolution.failure));
    QVERIFY2(resolution.failure.contains(u"publish/password_file"), qPrintable(resolution.failure));
}

void TestPublishTarget::refusalNamesTheBrokerAndTheSetting()
{
    PublishSettings settings = withUrl(QStringLiteral("mqtt://broker.lab:1884"));
    settings.discovery = QStringLiteral("openhab");
    PublishTarget::Resolution resolution = PublishTarget::resolve(settings, QStringLiteral("bench"));
    QVERIFY(!resolution.target);
    QCOMPARE(resolution.broker, QStringLiteral("mqtt://broker.lab:1884"));
    QVERIFY2(resolution.failure.contains(u"(publish/discovery)"), qPrintable(resolution.failure));

    // An address that cannot be read names no broker.
    settings.url = QStringLiteral("http://broker.lab");
    resolution = PublishTarget::resolve(settings, QStringLiteral("bench"));
    QVERIFY(resolution.broker.isEmpty());
}

void TestPublishTarget::longValuesAreCutInReasons()
{
    // A value of megabytes, quoted whole, made a log line of megabytes every time it was refused.
    PublishSettings settings = withUrl(QStringLiteral("mqtt://broker.lab"));
    settings.discovery = QString(1'000'000, u'x');
    const PublishTarget::Resolution resolution = PublishTarget::resolve(settings, QStringLiteral("bench"));
    QVERIFY(!resolution.target);
    QVERIFY2(resolution.failure.size() < 500, qPrintable(resolution.failure.left(500)));
    QVERIFY2(resolution.failure.contains(u"(1000000 characters in all)"), qPrintable(resolution.failure.left(500)));
}

void TestPublishTarget::topicPrefix_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("failure");

    QTest::newRow("default from the base name") << QString() << "bench3" << "instrument-monitor/bench3" << QString();
    QTest::newRow("wildcards in the base name replaced") << QString() << "line#1+2" << "instrument-monitor/line_1_2"
                                                         << QString();
    QTest::newRow("no base name") << QString() << QString() << "instrument-monitor" << QString();
    QTest::newRow("own prefix") << "site/hall 2/oven" << "bench3" << "site/hall 2/oven" << QString();
    QTest::newRow("trailing slashes dropped") << "site/oven//" << "bench3" << "site/oven" << QString();
    QTest::newRow("single-level wildcard") << "site/+/oven" << "bench3" << QString() << "holds \"+\", a wildcard";
    QTest::newRow("multi-level wildcard") << "site/#" << "bench3" << QString() << "holds \"#\", a wildcard";
    QTest::newRow("control character in the base name")
        << QString() << "oven\a" << QString() << "holds the control character U+0007";
    QTest::newRow("C1 control character in the base name")
        << QString() << QStringLiteral("oven\u0085") << QString() << "holds the control character U+0085";
    // Every topic is the prefix and "/channel/8" at the longest: 10 bytes more.
    QTest::newRow("longest prefix whose topics fit") << QString(65525, u'a') << "bench3" << QString(65525, u'a')
                                                      << QString();
    QTest::newRow("prefix whose channel topics are too long")
        << QString(65526, u'a') << "bench3" << QString() << "makes topics of 65536 bytes; MQTT allows at most 65535";
    QTest::newRow("broker's own topics") << "$SYS/oven" << "bench3" << QString() << "kept for the broker";
    QTest::newRow("only slashes") << "///" << "bench3" << QString() << "is empty";
}

void TestPublishTarget::topicPrefix()
{
    QFETCH(QString, topic);
    QFETCH(QString, baseName);
    QFETCH(QString, prefix);
    QFETCH(QString, failure);

    PublishSettings settings = withUrl(QStringLiteral("mqtt://broker.lab"));
    settings.topic = topic;
    const PublishTarget::Resolution resolution = PublishTarget::resolve(settings, baseName);
    if (!failure.isEmpty()) {
        QVERIFY(!resolution.target);
        QVERIFY2(resolution.failure.contains(failure), qPrintable(resolution.failure));
        return;
    }
    QVERIFY2(resolution.target, qPrintable(resolution.failure));
    QCOMPARE(resolution.target->topicPrefix, prefix);
}

void TestPublishTarget::discovery_data()
{
    QTest::addColumn<QString>("discovery");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("failure");

    QTest::newRow("off") << QString() << false << QString();
    QTest::newRow("homeassistant") << "homeassistant" << true << QString();
    QTest::newRow("any capitals") << "HomeAssistant" << true << QString();
    QTest::newRow("unknown") << "openhab" << false << "is not known";
}

void TestPublishTarget::discovery()
{
    QFETCH(QString, discovery);
    QFETCH(bool, enabled);
    QFETCH(QString, failure);

    PublishSettings settings = withUrl(QStringLiteral("mqtt://broker.lab"));
    settings.discovery = discovery;
    const PublishTarget::Resolution resolution = PublishTarget::resolve(settings, QStringLiteral("bench"));
    if (!failure.isEmpty()) {
        QVERIFY(!resolution.target);
        QVERIFY2(resolution.failure.contains(failure), qPrintable(resolution.failure));
        return;
    }
    QVERIFY2(resolution.target, qPrintable(resolution.failure));
    QCOMPARE(resolution.target->homeAssistantDiscovery, enabled);
}

void TestPublishTarget::certificateAuthority_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("failure");

    QTest::newRow("own authority over TLS") << "mqtts://broker.lab" << true << QString();
    QTest::newRow("authority without TLS") << "mqtt://broker.lab" << true << "use mqtts://";
    QTest::newRow("missing file") << "mqtts://broker.lab" << false << "cannot be read";
}

void TestPublishTarget::certificateAuthority()
{
    QFETCH(QString, url);
    QFETCH(bool, fileExists);
    QFETCH(QString, failure);

    PublishSettings settings = withUrl(url);
    settings.caFile = m_dir.filePath(QStringLiteral("authority.crt"));
    // Windows removes no file that is only readable.
    QFile::setPermissions(settings.caFile, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(settings.caFile);
    if (fileExists)
        QVERIFY(!writeFile(settings.caFile, "-----BEGIN CERTIFICATE-----\n", QFile::ReadOwner | QFile::ReadOther).isEmpty());

    const PublishTarget::Resolution resolution = PublishTarget::resolve(settings, QStringLiteral("bench"));
    if (!failure.isEmpty()) {
        QVERIFY(!resolution.target);
        QVERIFY2(resolution.failure.contains(failure), qPrintable(resolution.failure));
        return;
    }
    QVERIFY2(resolution.target, qPrintable(resolution.failure));
    QCOMPARE(resolution.target->caFile, settings.caFile);
}

void TestPublishTarget::readFromTheCompanionFile()
{
    const IniDocument file = IniDocument::parse("[publish]\n"
                                                "url=mqtts://broker.lab:8884\n"
                                                "username=ann, lab\n"
                                                "password_file=secrets/bench,1.password\n"
                                                "topic=lab/oven,line2\n"
                                                "discovery=homeassistant\n"
                                                "ca_file=/etc/ssl/lab-ca.crt\n");
    const PublishSettings read = PublishSettings::fromCompanion(file, m_dir.path());
    QCOMPARE(read.url, QStringLiteral("mqtts://broker.lab:8884"));
    // Commas are part of a value, never a list that would read as empty.
    QCOMPARE(read.username, QStringLiteral("ann, lab"));
    // A relative name means a file beside the companion file.
    QCOMPARE(read.passwordFile, QDir(m_dir.path()).filePath(QStringLiteral("secrets/bench,1.password")));
    QCOMPARE(read.topic, QStringLiteral("lab/oven,line2"));
    QCOMPARE(read.discovery, QStringLiteral("homeassistant"));
    QCOMPARE(read.caFile, QStringLiteral("/etc/ssl/lab-ca.crt"));
    QVERIFY(read.unusable.isEmpty());

    // Only what changed is written; the rest keeps its bytes (the relative name stays relative).
    IniDocument copy = file;
    PublishSettings edited = read;
    edited.topic = QStringLiteral("lab/oven,line3");
    edited.writeChanges(copy, read);
    QCOMPARE(copy.bytes(), QByteArray(file.bytes()).replace("topic=lab/oven,line2", "topic=\"lab/oven,line3\""));
    QCOMPARE(PublishSettings::fromCompanion(copy, m_dir.path()), edited);

    QCOMPARE(PublishSettings::fromCompanion(IniDocument(), m_dir.path()), PublishSettings());

    // A value that is no text is not replaced by a guess: publishing is refused, with the reason.
    const PublishSettings garbled = PublishSettings::fromCompanion(
        IniDocument::parse("[publish]\nurl=mqtt://broker.lab\ntopic=lab/\xff\xfe\n"), m_dir.path());
    QVERIFY2(garbled.unusable.contains(u"publish/topic"), qPrintable(garbled.unusable));
    const PublishTarget::Resolution resolution = PublishTarget::resolve(garbled, QStringLiteral("bench"));
    QVERIFY(!resolution.target);
    QCOMPARE(resolution.failure, garbled.unusable);
}

QTEST_GUILESS_MAIN(TestPublishTarget)
#include "tst_publish_target.moc"
