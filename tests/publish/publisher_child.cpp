// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// A monitor's publisher alone in a process, for a test to kill: it connects to the broker given,
// publishes one reading on channel 1, writes "connected" to standard output and runs until it is
// ended.
//   publisher_child <broker URL> <topic prefix>

#include "publish/mqtt_publisher.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: publisher_child <broker URL> <topic prefix>\n", stderr);
        return 2;
    }
    PublishSettings settings;
    settings.url = arguments.at(1);
    settings.topic = arguments.at(2);

    MqttPublisher publisher;
    QObject::connect(&publisher, &MqttPublisher::stateChanged,
                     [&](MqttPublisher::State state, const QString &, const QString &reason) {
                         if (state == MqttPublisher::State::Connected) {
                             publisher.publishReading(QDateTime::currentDateTimeUtc(), 1, 1.5f, QStringLiteral("Flow"));
                             std::puts("connected");
                             std::fflush(stdout);
                         } else if (!reason.isEmpty()) {
                             std::fprintf(stderr, "%s\n", qPrintable(reason));
                         }
                     });
    if (!publisher.start(settings, QStringLiteral("child"))) {
        std::fprintf(stderr, "%s\n", qPrintable(publisher.reason()));
        return 1;
    }
    return application.exec();
}
