// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "publish_settings.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Publish settings checked and made ready for a connection: the broker's address taken apart,
// the password read from its file, the topic prefix chosen. Every refusal has a reason in words
// for the indicator's tooltip and the log; none of them holds the password.
struct PublishTarget
{
    static constexpr int kMqttPort = 1883;
    static constexpr int kMqttsPort = 8883;

    QByteArray host;     // as the resolver takes it (an IDN in its ASCII form)
    int port = kMqttPort;
    bool tls = false;
    QString caFile;      // empty: the system's certificate authorities
    QByteArray username; // empty: none
    QByteArray password; // never written to a log, a status text or a reason
    QString topicPrefix; // without a trailing "/"
    bool homeAssistantDiscovery = false;
    QString broker;      // the address without any credentials, e.g. "mqtts://broker.lab:8883"

    // True when the password would cross the network unencrypted.
    bool sendsPasswordInClear() const { return !tls && !password.isEmpty(); }

    struct Resolution;
    // `baseName` names the monitor in the default topic prefix.
    static Resolution resolve(const PublishSettings &settings, const QString &baseName);

    // "instrument-monitor/<base name>", with characters a topic cannot hold replaced by "_".
    static QString defaultTopicPrefix(const QString &baseName);
};

struct PublishTarget::Resolution
{
    std::optional<PublishTarget> target;
    QString failure; // why there is no target, naming the setting at fault; empty when there is one
    QString broker;  // as PublishTarget::broker, for a refusal once the address could be read
};
