#pragma once

#include "channel_values.h"
#include "device_search.h"
#include "sampling_cycle.h"

#include "device/serial_link.h"
#include "settings/settings_record.h"

#include <QObject>
#include <QString>

#include <memory>

class MonitorView;
class SerialComponent;

// The monitor's state and operations, without a widget: the settings and where they live, the
// serial port, the search for the instrument, the channel values and the sampling cycle. The window
// owns one, forwards the user's clicks to it and shows what it says through MonitorView.
class Monitor : public QObject
{
    Q_OBJECT

public:
    // `baseName` is the executable's file name without directory and extension; the settings
    // file is "<baseName>.ini" in `executableDir`.
    Monitor(std::unique_ptr<SerialComponent> component, MonitorView &view, const QString &executableDir,
            const QString &baseName, QObject *parent = nullptr);
    ~Monitor() override;

    // The window has loaded: the default application name, then the first load and search.
    void start();

    // Reads the settings file (or falls back to the defaults), applies it and starts the search.
    void ReloadAndSearch();
    void LoadSettings();

    // Saves an edited record and starts over with it: the file is replaced, the port closed, the
    // file read back and the search restarted. When the file cannot be written nothing changes
    // and the reason comes back (it is also shown in the status line); empty on success.
    QString SaveSettings(const SettingsRecord &edited);

    // RESET of a channel: channels 1 to 4 tell the instrument to set the channel to zero.
    void resetChannel(int channel);
    // The settings panel opened: the sampling count pauses.
    void settingsOpened();
    // The program ends: the port is closed.
    void shutdown();

    const SettingsRecord &settings() const { return m_settings; }
    const QString &SettingsPath() const { return m_settingsPath; }
    const QString &baseName() const { return m_baseName; }
    float MV(int channel) const { return m_channels.MV(channel); }

    SerialLink &link() { return m_link; }
    DeviceSearch &search() { return m_search; }
    SamplingCycle &sampling() { return m_sampling; }

private:
    SerialError apply();

    MonitorView &m_view;
    const QString m_executableDir;
    const QString m_baseName;
    std::unique_ptr<SerialComponent> m_component;
    SettingsRecord m_settings;
    QString m_settingsPath;
    QString m_loadFailure;
    ChannelValues m_channels;
    SamplingCycle m_sampling;
    DeviceSearch m_search;
    SerialLink m_link;
};
