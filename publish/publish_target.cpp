// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "publish_target.h"

#include "mosquitto_library.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {
constexpr qint64 kMaxPasswordFileSize = 4096;
const QString kDiscoveryHomeAssistant = QStringLiteral("homeassistant");

struct Failure
{
    QString reason;
};

// The broker's address, or why it is not one. The text is quoted back only where it cannot
// hold credentials.
std::optional<Failure> readUrl(const QString &text, PublishTarget &target)
{
    if (text.contains(u'@'))
        return Failure{QStringLiteral("The broker address must not hold a user name or password: put them in "
                                      "publish/username and publish/password_file.")};
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"mqtt" && scheme != u"mqtts"))
        return Failure{QStringLiteral("The broker address \"%1\" is not mqtt://host[:port] or mqtts://host[:port].")
                           .arg(text)};
    if (url.host().isEmpty())
        return Failure{QStringLiteral("The broker address \"%1\" names no host.").arg(text)};
    if ((!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() || url.hasFragment())
        return Failure{QStringLiteral("The broker address \"%1\" holds more than mqtt://host[:port].").arg(text)};
    if (url.port() == 0)
        return Failure{QStringLiteral("The broker address \"%1\" has port 0.").arg(text)};

    target.tls = scheme == u"mqtts";
    target.port = url.port(target.tls ? PublishTarget::kMqttsPort : PublishTarget::kMqttPort);
    target.host = url.host(QUrl::FullyEncoded).toLatin1();
    QUrl shown;
    shown.setScheme(scheme);
    shown.setHost(url.host());
    shown.setPort(target.port);
    target.broker = shown.toString();
    return std::nullopt;
}

// Like ssh with a private key, a password file that others can read is refused rather than
// used: the password in it is no longer a secret.
std::optional<Failure> readPassword(const QString &path, QByteArray &password)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Failure{QStringLiteral("The password file \"%1\" does not exist.").arg(path)};
#ifdef Q_OS_UNIX
    constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (info.permissions() & kOthers)
        return Failure{QStringLiteral("The password file \"%1\" can be read or changed by other users; make it "
                                      "readable by its owner only (chmod 600).")
                           .arg(path)};
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("The password file \"%1\" cannot be read: %2").arg(path, file.errorString())};
    if (file.size() > kMaxPasswordFileSize)
        return Failure{QStringLiteral("The password file \"%1\" is too large to hold a password.").arg(path)};
    QByteArray contents = file.readAll();
    // The password is the first line, without its line end.
    const qsizetype end = contents.indexOf('\n');
    password = contents.first(end < 0 ? contents.size() : end);
    if (password.endsWith('\r'))
        password.chop(1);
    contents.fill('\0');
    if (password.isEmpty())
        return Failure{QStringLiteral("The password file \"%1\" is empty.").arg(path)};
    return std::nullopt;
}

std::optional<Failure> checkTopicPrefix(const QString &prefix)
{
    const QByteArray topic = prefix.toUtf8();
    if (topic.isEmpty())
        return Failure{QStringLiteral("The topic prefix is empty.")};
    if (topic.startsWith('$'))
        return Failure{QStringLiteral("The topic prefix \"%1\" begins with \"$\", which is kept for the broker.")
                           .arg(prefix)};
    QString unloaded;
    const MosquittoLibrary *library = MosquittoLibrary::load(&unloaded);
    if (!library)
        return Failure{unloaded};
    if (library->validateUtf8(topic.constData(), int(topic.size())) != MOSQ_ERR_SUCCESS
        || library->pubTopicCheck2(topic.constData(), size_t(topic.size())) != MOSQ_ERR_SUCCESS)
        return Failure{QStringLiteral("The topic prefix \"%1\" is not a topic to publish to (it must not hold "
                                      "+ or #).")
                           .arg(prefix)};
    return std::nullopt;
}
} // namespace

QString PublishTarget::defaultTopicPrefix(const QString &baseName)
{
    QString name = baseName;
    for (QChar &c : name) {
        if (c == u'+' || c == u'#' || c == u'/' || c.unicode() == 0)
            c = u'_';
    }
    return name.isEmpty() ? QStringLiteral("instrument-monitor") : QStringLiteral("instrument-monitor/") + name;
}

PublishTarget::Resolution PublishTarget::resolve(const PublishSettings &settings, const QString &baseName)
{
    PublishTarget target;
    if (settings.url.isEmpty())
        return {std::nullopt, QStringLiteral("No broker address is set (publish/url).")};
    if (const auto failure = readUrl(settings.url, target))
        return {std::nullopt, failure->reason};

    if (!settings.caFile.isEmpty()) {
        if (!target.tls)
            return {std::nullopt, QStringLiteral("A certificate authority file is set, but the broker address is "
                                                 "mqtt://, which is not encrypted; use mqtts://.")};
        if (!QFileInfo(settings.caFile).isReadable())
            return {std::nullopt,
                    QStringLiteral("The certificate authority file \"%1\" cannot be read.").arg(settings.caFile)};
        target.caFile = settings.caFile;
    }

    target.username = settings.username.toUtf8();
    if (!settings.passwordFile.isEmpty()) {
        if (target.username.isEmpty())
            return {std::nullopt, QStringLiteral("A password file is set without a user name (publish/username).")};
        if (const auto failure = readPassword(settings.passwordFile, target.password))
            return {std::nullopt, failure->reason};
    }

    QString prefix = settings.topic.isEmpty() ? defaultTopicPrefix(baseName) : settings.topic;
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    if (const auto failure = checkTopicPrefix(prefix))
        return {std::nullopt, failure->reason};
    target.topicPrefix = prefix;

    if (settings.discovery.compare(kDiscoveryHomeAssistant, Qt::CaseInsensitive) == 0)
        target.homeAssistantDiscovery = true;
    else if (!settings.discovery.isEmpty())
        return {std::nullopt, QStringLiteral("The discovery \"%1\" is not known: leave it empty, or set it to "
                                             "homeassistant.")
                                  .arg(settings.discovery)};
    return {std::move(target), {}};
}
