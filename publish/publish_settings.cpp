// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "publish_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
constexpr auto kUrlKey = "publish/url";
constexpr auto kUsernameKey = "publish/username";
constexpr auto kPasswordFileKey = "publish/password_file";
constexpr auto kTopicKey = "publish/topic";
constexpr auto kDiscoveryKey = "publish/discovery";
constexpr auto kCaFileKey = "publish/ca_file";
constexpr auto kAllowCommandsKey = "publish/allow_commands";

// A relative file name in the companion file means a file beside it, wherever the monitor was
// started from.
QString besideSettings(const QSettings &settings, const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path) || settings.fileName().isEmpty())
        return path;
    return QFileInfo(settings.fileName()).absoluteDir().filePath(path);
}
} // namespace

PublishSettings PublishSettings::fromSettings(QSettings &settings)
{
    PublishSettings result;
    result.url = settings.value(kUrlKey).toString().trimmed();
    result.username = settings.value(kUsernameKey).toString();
    result.passwordFile = besideSettings(settings, settings.value(kPasswordFileKey).toString());
    result.topic = settings.value(kTopicKey).toString().trimmed();
    result.discovery = settings.value(kDiscoveryKey).toString().trimmed();
    result.caFile = besideSettings(settings, settings.value(kCaFileKey).toString());
    result.allowCommands = settings.value(kAllowCommandsKey).toString().trimmed() == QLatin1String("true");
    return result;
}

void PublishSettings::toSettings(QSettings &settings) const
{
    settings.setValue(kUrlKey, url);
    settings.setValue(kUsernameKey, username);
    settings.setValue(kPasswordFileKey, passwordFile);
    settings.setValue(kTopicKey, topic);
    settings.setValue(kDiscoveryKey, discovery);
    settings.setValue(kCaFileKey, caFile);
    if (allowCommands)
        settings.setValue(kAllowCommandsKey, true);
    else
        settings.remove(kAllowCommandsKey);
}
