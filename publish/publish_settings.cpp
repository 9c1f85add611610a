// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "publish_settings.h"

#include "settings/ini_document.h"

#include <QDir>

namespace {

struct Key
{
    const char16_t *name;
    QString PublishSettings::*field;
    bool isFileName;
};

constexpr Key kKeys[] = {
    {u"publish/url", &PublishSettings::url, false},
    {u"publish/username", &PublishSettings::username, false},
    {u"publish/password_file", &PublishSettings::passwordFile, true},
    {u"publish/topic", &PublishSettings::topic, false},
    {u"publish/discovery", &PublishSettings::discovery, false},
    {u"publish/ca_file", &PublishSettings::caFile, true},
};

// Blanks around an address or a name are a slip of the hand; in a user name or a file name
// they may be meant.
bool isTrimmed(const Key &key)
{
    return key.field == &PublishSettings::url || key.field == &PublishSettings::topic
        || key.field == &PublishSettings::discovery;
}

const QString kAllowCommandsKey = QStringLiteral("publish/allow_commands");

} // namespace

PublishSettings PublishSettings::fromCompanion(const IniDocument &file, const QString &folder)
{
    PublishSettings result;
    QStringList unusable;
    for (const Key &key : kKeys) {
        const QString name = QString::fromUtf16(key.name);
        bool isUtf8 = true;
        QString value = file.value(name, &isUtf8).value_or(QString());
        if (!isUtf8)
            unusable << name;
        if (isTrimmed(key))
            value = value.trimmed();
        // A relative file name in the companion file means a file beside it, wherever the
        // monitor was started from.
        if (key.isFileName && !value.isEmpty() && !QDir::isAbsolutePath(value) && !folder.isEmpty())
            value = QDir(folder).filePath(value);
        result.*key.field = value;
    }
    result.allowCommands = file.value(kAllowCommandsKey).value_or(QString()).trimmed() == QLatin1String("true");
    if (!unusable.isEmpty())
        result.unusable = QStringLiteral("%1 in the companion file %2 no UTF-8 text; set %3 again.")
                              .arg(unusable.join(QLatin1String(", ")),
                                   unusable.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                                   unusable.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    return result;
}

void PublishSettings::writeChanges(IniDocument &file, const PublishSettings &before) const
{
    for (const Key &key : kKeys) {
        if (this->*key.field != before.*key.field)
            file.setValue(QString::fromUtf16(key.name), this->*key.field);
    }
    if (allowCommands != before.allowCommands) {
        if (allowCommands)
            file.setValue(kAllowCommandsKey, QStringLiteral("true"));
        else
            file.remove(kAllowCommandsKey);
    }
}
