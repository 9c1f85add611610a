// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "fake_serial_component.h"
#include "recording_view.h"

#include "acquisition/monitor.h"
#include "acquisition/monitor_observer.h"
#include "event/monitor_event.h"
#include "settings/settings_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// Everything that leaves the monitor's core, in order: "reading <channel> <value> @<ms>" and
// "event <text> [<channel>] @<ms>".
class RecordingObserver final : public MonitorObserver
{
public:
    QStringList items;

    void readingTaken(qint64 utcMs, int channel, float value) override
    {
        items << QStringLiteral("reading %1 %2 @%3").arg(channel).arg(double(value)).arg(utcMs);
    }
    void eventHappened(qint64 utcMs, const MonitorEvent &event) override
    {
        items << (event.channel ? QStringLiteral("event %1 %2 @%3").arg(event.text()).arg(event.channel).arg(utcMs)
                                : QStringLiteral("event %1 @%2").arg(event.text()).arg(utcMs));
    }
    void settingsApplied(const SettingsRecord &) override {}

    // The items without their times.
    QStringList untimed() const
    {
        QStringList result;
        for (const QString &item : items)
            result << item.section(QLatin1String(" @"), 0, 0);
        return result;
    }
    QStringList takeUntimed()
    {
        const QStringList result = untimed();
        items.clear();
        return result;
    }
};

// A monitor named "labmon" in a fresh folder, on a scripted serial port, watched by a
// RecordingView and a RecordingObserver, on clocks the test sets. Nothing runs until start().
struct MonitorFixture
{
    static constexpr const char *kBaseName = "labmon";

    QTemporaryDir dir;
    RecordingView view;
    RecordingObserver observer;
    FakeSerialComponent *port = nullptr; // owned by the monitor
    std::unique_ptr<Monitor> monitor;
    qint64 utcMs = 1'797'000'000'000; // 2026-12-11
    qint64 steadyMs = 1'000;

    MonitorFixture()
    {
        auto component = std::make_unique<FakeSerialComponent>();
        port = component.get();
        monitor = std::make_unique<Monitor>(std::move(component), view,
                                            SettingsLocation::beside(dir.path(), QLatin1String(kBaseName)));
        monitor->setTicksDrivenByHand(true);
        monitor->setClock({[this] { return utcMs; }, [this] { return steadyMs; }});
        monitor->addObserver(&observer);
    }

    // Both clocks move on.
    void pass(std::chrono::milliseconds time)
    {
        utcMs += time.count();
        steadyMs += time.count();
    }

    QString iniPath() const { return dir.filePath(QLatin1String(kBaseName) + QLatin1String(".ini")); }

    void writeIni(const QByteArray &bytes) const
    {
        QFile file(iniPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    void writeSettings(const SettingsRecord &record) const { writeIni(formatSettings(record)); }

    // A settings file of defaults but for the sample time.
    void writeSampleTime(qint16 sampleTime) const
    {
        SettingsRecord record;
        record.sampleTime = sampleTime;
        writeSettings(record);
    }

    // Starts and opens the port through one search tick; the identify query is taken off the record.
    void startAndOpen()
    {
        monitor->start();
        monitor->search().searchTick();
        port->takeWritten();
    }

    // Starts, opens the port and lets the instrument identify itself.
    void startAndFind()
    {
        startAndOpen();
        port->inject(monitor->settings().applicationName + "\r");
        port->takeWritten();
    }
};
