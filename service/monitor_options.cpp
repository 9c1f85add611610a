// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_options.h"

#include "settings/companion_file.h"
#include "settings/shown_text.h"

#include <QFileInfo>

// A key missing from the file keeps its default and adds no problem. A key with a value that
// cannot be read also keeps its default, but adds a problem and lands in unusableKeys. Every
// problem names the file as it is shown to the user.
MonitorOptions::Reading MonitorOptions::read(const QByteArray &path)
{
    Reading reading;
    // Problems in reading the file itself come first in the list, before those of single keys.
    const CompanionFile::Reading file = CompanionFile::read(path);
    reading.problems = file.problems;
    const QString named = QStringLiteral("Companion file %1").arg(FileStore::shown(path));

    const QString recordKey = QString::fromUtf16(kRecordReadingsKey);
    if (const std::optional<QString> text = file.document.value(recordKey)) {
        if (const std::optional<bool> value = readBoolean(*text)) {
            reading.options.recordReadings = *value;
        } else {
            // Recording on keeps every reading; a record nobody wanted costs only disk space.
            reading.problems << QStringLiteral("%1: %2 is \"%3\", which is not true/false, yes/no, on/off or 1/0; "
                                               "readings are recorded")
                                    .arg(named, recordKey, shownText(*text));
            reading.unusableKeys << recordKey;
        }
    }

    const QString soundKey = QString::fromUtf16(kAlarmSoundKey);
    if (const std::optional<QString> text = file.document.value(soundKey)) {
        if (const std::optional<bool> value = readBoolean(*text)) {
            reading.options.alarmSound = *value;
        } else {
            // The notices still show every alarm; a tone nobody asked for would startle the room.
            reading.problems << QStringLiteral("%1: %2 is \"%3\", which is not true/false, yes/no, on/off or 1/0; "
                                               "alarms sound no tone")
                                    .arg(named, soundKey, shownText(*text));
            reading.unusableKeys << soundKey;
        }
    }

    reading.options.publish = PublishSettings::fromCompanion(
        file.document, QFileInfo(FileStore::shown(path)).absolutePath());
    // A non-empty unusable text from the publish settings becomes one problem line, which says
    // that nothing is published.
    if (!reading.options.publish.unusable.isEmpty())
        reading.problems << QStringLiteral("%1: %2 Nothing is published.").arg(named, reading.options.publish.unusable);

    // Alarm keys live in their own group. The reader asks for a bare key, and this lookup puts the
    // group in front, so key K is looked up as kGroup/K.
    const AlarmSettings::Read alarms = AlarmSettings::read([&file](const QString &key) {
        return file.document.value(AlarmSettings::kGroup + u'/' + key);
    });
    reading.options.alarms = alarms.channels;
    for (const QString &problem : alarms.problems)
        reading.problems << QStringLiteral("%1: %2").arg(named, problem);
    return reading;
}

// A key whose value equals `before` is not touched, so anything else in the file stays as it
// stands. A key named in `rewrite` is written even when unchanged, which replaces a value that
// could not be read.
void MonitorOptions::writeChanges(IniDocument &file, const MonitorOptions &before, const QStringList &rewrite) const
{
    const QString recordKey = QString::fromUtf16(kRecordReadingsKey);
    if (recordReadings != before.recordReadings || rewrite.contains(recordKey))
        file.setValue(recordKey, recordReadings ? QStringLiteral("true") : QStringLiteral("false"));
    const QString soundKey = QString::fromUtf16(kAlarmSoundKey);
    if (alarmSound != before.alarmSound || rewrite.contains(soundKey)) {
        // Off is the default, so it leaves no key.
        if (alarmSound)
            file.setValue(soundKey, QStringLiteral("true"));
        else
            file.remove(soundKey);
    }
    publish.writeChanges(file, before.publish);
    // Only what differs from the defaults stands in the file, so a channel without limits leaves
    // no keys.
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        const AlarmLimits &limits = alarms[std::size_t(channel - 1)];
        const AlarmLimits &limitsBefore = before.alarms[std::size_t(channel - 1)];
        // Fields are compared by their text, the form they take in the file. Equal text before and
        // now leaves the key as it stands.
        for (const AlarmSettings::Field field : AlarmSettings::kFields) {
            const QString text = AlarmSettings::fieldText(limits, field);
            if (text == AlarmSettings::fieldText(limitsBefore, field))
                continue;
            const QString key = AlarmSettings::kGroup + u'/' + AlarmSettings::key(channel, field);
            // Empty text stands for the default, so the key is removed rather than written empty.
            if (text.isEmpty())
                file.remove(key);
            else
                file.setValue(key, text);
        }
    }
}

// The text is trimmed first. For example, "  YES " becomes "YES", matches "yes" in any case and
// gives true, while "2" or an empty text gives nothing.
std::optional<bool> MonitorOptions::readBoolean(QStringView text)
{
    const QStringView word = text.trimmed();
    for (const auto *yes : {u"true", u"yes", u"on", u"1"}) {
        if (word.compare(QStringView(yes), Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const auto *no : {u"false", u"no", u"off", u"0"}) {
        if (word.compare(QStringView(no), Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}
