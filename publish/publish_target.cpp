// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "publish_target.h"

#include "message_builder.h"
#include "mosquitto_library.h"

#include "settings/file_store.h"
#include "settings/shown_text.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {
// A larger file is refused without being read in full.
constexpr qint64 kMaxPasswordFileSize = 4096;
// The MQTT limit on a topic's length in bytes.
constexpr qsizetype kMaxTopicBytes = 65535;
// The highest channel number a topic carries.
constexpr int kLastChannel = 8;
// Compared without regard to case in resolve().
const QString kDiscoveryHomeAssistant = QStringLiteral("homeassistant");

// Wraps a reason so that an empty optional means success.
struct Failure
{
    QString reason;
};

// The broker's address, or why it is not one. The text is quoted back only where it cannot
// hold credentials.
std::optional<Failure> readUrl(const QString &text, PublishTarget &target)
{
    // Refused before parsing, and without quoting the text, so credentials in the address never
    // show up in a message or a log.
    if (text.contains(u'@'))
        return Failure{QStringLiteral("The broker address must not hold a user name or password: put them in "
                                      "publish/username and publish/password_file.")};
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"mqtt" && scheme != u"mqtts"))
        return Failure{QStringLiteral("The broker address \"%1\" is not mqtt://host[:port] or mqtts://host[:port].")
                           .arg(shownText(text))};
    if (url.host().isEmpty())
        return Failure{QStringLiteral("The broker address \"%1\" names no host.").arg(shownText(text))};
    if ((!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() || url.hasFragment())
        return Failure{QStringLiteral("The broker address \"%1\" holds more than mqtt://host[:port].")
                           .arg(shownText(text))};
    // url.port() gives -1 when no port is written, so this only refuses an explicit ":0".
    if (url.port() == 0)
        return Failure{QStringLiteral("The broker address \"%1\" has port 0.").arg(shownText(text))};

    target.tls = scheme == u"mqtts";
    // Without an explicit port, the scheme's standard port is used.
    target.port = url.port(target.tls ? PublishTarget::kMqttsPort : PublishTarget::kMqttPort);
    // FullyEncoded gives an international domain name in its ASCII form, which is what toLatin1()
    // needs.
    target.host = url.host(QUrl::FullyEncoded).toLatin1();
    // The text shown to the user is rebuilt from scheme, host and port only, with the port always
    // written out, so nothing else from the setting is repeated.
    QUrl shown;
    shown.setScheme(scheme);
    shown.setHost(url.host());
    shown.setPort(target.port);
    target.broker = shown.toString();
    return std::nullopt;
}

// Like ssh with a private key, a password file that others can read is refused rather than
// used: the password in it is no longer a secret. It is read only where it is (a link is not
// followed), only if it is a regular file (a pipe would block, a device never end), and never
// beyond the size a password file can have.
std::optional<Failure> readPassword(const QString &path, QByteArray &password)
{
    const QString shown = shownText(path);
    // Links are refused, so the permissions checked below are the file's own and not those of a
    // link's target.
    FileStore::Contents contents = FileStore::readSmallFile(QFile::encodeName(path), kMaxPasswordFileSize,
                                                            FileStore::Links::Refuse);
    if (contents.missing)
        return Failure{QStringLiteral("The password file \"%1\" (publish/password_file) does not exist.").arg(shown)};
    if (contents.tooLarge)
        return Failure{QStringLiteral("The password file \"%1\" (publish/password_file) is larger than %2 bytes, too "
                                      "large to hold a password.")
                           .arg(shown)
                           .arg(kMaxPasswordFileSize)};
    if (!contents.error.isEmpty())
        return Failure{QStringLiteral("The password file \"%1\" (publish/password_file) cannot be read: %2.")
                           .arg(shown, contents.error)};
#ifdef Q_OS_UNIX
    // Any group or other bit refuses the file, even one that only allows execution.
    constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (contents.permissions & kOthers) {
        // Overwritten before the refusal, so the password read from an exposed file does not stay
        // in memory.
        contents.bytes.fill('\0');
        return Failure{QStringLiteral("The password file \"%1\" (publish/password_file) can be read or changed by "
                                      "other users; make it readable by its owner only (chmod 600).")
                           .arg(shown)};
    }
#endif
    // The password is the first line, without its line end.
    const qsizetype end = contents.bytes.indexOf('\n');
    // With "secret\r\nmore", the first line is "secret\r", and the '\r' is chopped below to give
    // "secret".
    password = contents.bytes.first(end < 0 ? contents.bytes.size() : end);
    if (password.endsWith('\r'))
        password.chop(1);
    // The whole file, later lines included, is overwritten once the password has been taken out of
    // it.
    contents.bytes.fill('\0');
    // An empty first line counts as an empty file, even when lines follow it.
    if (password.isEmpty())
        return Failure{QStringLiteral("The password file \"%1\" (publish/password_file) is empty.").arg(shown)};
    return std::nullopt;
}

// The first character MQTT does not allow in a topic, in words; empty when there is none.
QString forbiddenCharacter(const QString &topic)
{
    for (const QChar c : topic) {
        const char16_t code = c.unicode();
        // MQTT allows these wildcards only in subscriptions, never in a topic to publish to.
        if (code == u'+' || code == u'#')
            return QStringLiteral("\"%1\", a wildcard").arg(c);
        // Covers the C0 controls, DEL and the C1 range. A tab is named "the control character
        // U+0009".
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            return QStringLiteral("the control character U+%1")
                .arg(QString::number(code, 16).toUpper().rightJustified(4, u'0'));
        if (c.isSurrogate())
            return QStringLiteral("a broken character (a lone UTF-16 surrogate)");
    }
    return {};
}

std::optional<Failure> checkTopicPrefix(const QString &prefix, bool discovery)
{
    // Lengths and the library checks go by UTF-8 bytes, as the topic goes on the wire.
    const QByteArray topic = prefix.toUtf8();
    const QString shown = shownText(prefix);
    // Also reached when the setting held only slashes, which resolve() strips away.
    if (topic.isEmpty())
        return Failure{QStringLiteral("The topic prefix (publish/topic) is empty.")};
    // Topics beginning with "$" belong to the broker, such as its own status topics.
    if (topic.startsWith('$'))
        return Failure{QStringLiteral("The topic prefix \"%1\" (publish/topic) begins with \"$\", which is kept for "
                                      "the broker.")
                           .arg(shown)};
    if (const QString character = forbiddenCharacter(prefix); !character.isEmpty())
        return Failure{QStringLiteral("The topic prefix \"%1\" (publish/topic) holds %2, which a topic cannot hold.")
                           .arg(shown, character)};
    // Every topic the prefix makes must fit, not only the prefix: else each message is refused.
    const MessageBuilder topics(prefix);
    qsizetype longest = 0;
    // Channel 8 gives the longest channel topic, because its number has as many digits as any
    // channel's.
    for (const QByteArray &made : {topics.statusTopic(), topics.eventTopic(), topics.channelTopic(kLastChannel)})
        longest = std::max(longest, made.size());
    if (discovery)
        longest = std::max(longest, topics.discoveryTopic(kLastChannel).size());
    if (longest > kMaxTopicBytes)
        return Failure{QStringLiteral("The topic prefix \"%1\" (publish/topic) makes topics of %2 bytes; MQTT allows "
                                      "at most %3.")
                           .arg(shown)
                           .arg(longest)
                           .arg(kMaxTopicBytes)};
    QString unloaded;
    // The library's own checks are the last word on whether a topic can be published to; if it
    // cannot be loaded, its loader's reason is the failure.
    const MosquittoLibrary *library = MosquittoLibrary::load(&unloaded);
    if (!library)
        return Failure{unloaded};
    if (library->validateUtf8(topic.constData(), int(topic.size())) != MOSQ_ERR_SUCCESS
        || library->pubTopicCheck2(topic.constData(), size_t(topic.size())) != MOSQ_ERR_SUCCESS)
        return Failure{QStringLiteral("The topic prefix \"%1\" (publish/topic) is not a topic to publish to.")
                           .arg(shown)};
    return std::nullopt;
}
} // namespace

QString PublishTarget::defaultTopicPrefix(const QString &baseName)
{
    // Characters that would break the topic or add a level become '_': base name "a/b+c" gives
    // "instrument-monitor/a_b_c".
    QString name = baseName;
    for (QChar &c : name) {
        if (c == u'+' || c == u'#' || c == u'/' || c.unicode() == 0)
            c = u'_';
    }
    // An empty base name gives the prefix without a second level.
    return name.isEmpty() ? QStringLiteral("instrument-monitor") : QStringLiteral("instrument-monitor/") + name;
}

PublishTarget::Resolution PublishTarget::resolve(const PublishSettings &settings, const QString &baseName)
{
    PublishTarget target;
    // start() handles an empty URL itself; this reason only reaches callers that resolve without
    // it.
    if (settings.url.isEmpty())
        return {std::nullopt, QStringLiteral("No broker address is set (publish/url)."), {}};
    if (const auto failure = readUrl(settings.url, target))
        return {std::nullopt, failure->reason, {}};
    // From here on the broker is known: a refusal names it, and the setting at fault.
    auto refuse = [&](const QString &reason) { return Resolution{std::nullopt, reason, target.broker}; };
    // Checked only after the URL, so the refusal can name the broker.
    if (!settings.unusable.isEmpty())
        return refuse(settings.unusable);

    if (!settings.caFile.isEmpty()) {
        if (!target.tls)
            return refuse(QStringLiteral("A certificate authority file is set (publish/ca_file), but the broker "
                                         "address is mqtt://, which is not encrypted; use mqtts://."));
        if (!QFileInfo(settings.caFile).isReadable())
            return refuse(QStringLiteral("The certificate authority file \"%1\" (publish/ca_file) cannot be read.")
                              .arg(shownText(settings.caFile)));
        target.caFile = settings.caFile;
    }

    target.username = settings.username.toUtf8();
    // A user name without a password file is allowed and connects with no password.
    if (!settings.passwordFile.isEmpty()) {
        if (target.username.isEmpty())
            return refuse(QStringLiteral("A password file is set (publish/password_file) without a user name "
                                         "(publish/username)."));
        if (const auto failure = readPassword(settings.passwordFile, target.password))
            return refuse(failure->reason);
    }

    // "HomeAssistant" counts as well as "homeassistant"; anything else that is not empty is
    // refused.
    const bool discovery = settings.discovery.compare(kDiscoveryHomeAssistant, Qt::CaseInsensitive) == 0;
    if (!discovery && !settings.discovery.isEmpty())
        return refuse(QStringLiteral("The discovery \"%1\" (publish/discovery) is not known: leave it empty, or set "
                                     "it to homeassistant.")
                          .arg(shownText(settings.discovery)));
    target.homeAssistantDiscovery = discovery;

    QString prefix = settings.topic.isEmpty() ? defaultTopicPrefix(baseName) : settings.topic;
    // "lab/monitor//" becomes "lab/monitor"; a prefix of "/" alone becomes empty and is refused by
    // the check below.
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    if (const auto failure = checkTopicPrefix(prefix, discovery)) {
        // The password read above is overwritten before the target is given up.
        target.password.fill('\0');
        return refuse(failure->reason);
    }
    target.topicPrefix = prefix;
    // Success carries the target with an empty reason and an empty broker, since the target holds
    // its own broker text.
    return {std::move(target), {}, {}};
}
