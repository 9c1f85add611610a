// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>
#include <QStringList>

class IniDocument;

// Where and how readings are published, as the companion file holds them (keys "publish/..."),
// unchecked: PublishTarget::resolve() checks them and says what is wrong.
struct PublishSettings
{
    QString url;          // mqtt://host[:port] or mqtts://host[:port]; empty: publishing is off
    QString username;     // empty: connect without a user name
    QString passwordFile; // a file holding the password, readable by its owner only
    QString topic;        // the topic prefix; empty: instrument-monitor/<base name>
    QString discovery;    // empty, or "homeassistant" for its sensor configurations
    QString caFile;       // a certificate authority of one's own for mqtts://; empty: the system's
    // Whether the broker may send commands (acknowledging alarms). Off by default: whoever may
    // publish to the broker may then act on this monitor.
    bool allowCommands = false;
    // Why a value the file holds cannot be used; publishing is refused with it rather than done
    // with a guess. Empty when every value could be read.
    QString unusable;

    // Reads the keys that are present, each value whole; absent keys keep their empty defaults.
    // Relative file names are taken from `folder`, the companion file's.
    static PublishSettings fromCompanion(const IniDocument &file, const QString &folder);
    // Sets in `file` the keys whose values differ from `before`, as they were read, and leaves
    // the others as they stand.
    void writeChanges(IniDocument &file, const PublishSettings &before) const;

    friend bool operator==(const PublishSettings &, const PublishSettings &) = default;
};
