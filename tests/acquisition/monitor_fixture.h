#pragma once

#include "fake_serial_component.h"
#include "recording_view.h"

#include "acquisition/monitor.h"
#include "settings/settings_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

// A monitor named "labmon" in a fresh folder, on a scripted serial port, watched by a
// RecordingView. Nothing runs until start().
struct MonitorFixture
{
    static constexpr const char *kBaseName = "labmon";

    QTemporaryDir dir;
    RecordingView view;
    FakeSerialComponent *port = nullptr; // owned by the monitor
    std::unique_ptr<Monitor> monitor;

    MonitorFixture()
    {
        auto component = std::make_unique<FakeSerialComponent>();
        port = component.get();
        monitor = std::make_unique<Monitor>(std::move(component), view,
                                            SettingsLocation::beside(dir.path(), QLatin1String(kBaseName)));
        monitor->setTicksDrivenByHand(true);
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
