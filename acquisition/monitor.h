// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "channel_freshness.h"
#include "channel_values.h"
#include "clock.h"
#include "instrument_search.h"
#include "line_handler.h"
#include "monitor_stream.h"
#include "sampling_cycle.h"

#include "device/serial_link.h"
#include "settings/file_store.h"
#include "settings/settings_location.h"
#include "settings/settings_record.h"

#include <QObject>
#include <QString>

#include <memory>

class MonitorView;
class SerialComponent;

// The monitor's state and operations, without a widget: the settings and where they live, the
// serial port, the search for the instrument, the handling of its lines, the channel values and
// the sampling cycle. The window owns one, forwards the user's clicks to it and shows what it says
// through MonitorView.
class Monitor : public QObject
{
    Q_OBJECT

public:
    // The settings file and the port links "com<n>" are looked up where `location` says.
    Monitor(std::unique_ptr<SerialComponent> component, MonitorView &view, SettingsLocation location,
            QObject *parent = nullptr);
    ~Monitor() override;

    // The window has loaded: what earlier saves left behind is cleared away, then the default
    // application name, the first load and the search.
    void start();

    // Reads the settings file (or falls back to the defaults), applies it and starts the search.
    void reloadAndSearch();
    void loadSettings();

    // Saves an edited record and starts over with it: the file is replaced, the port closed, the
    // file read back and the search restarted. A file the last load could not take whole is kept
    // aside first as "<name>.ini.bad", so that nothing the user wrote is lost. When the file cannot
    // be written nothing changes and the reason comes back (it is also shown in the status line);
    // empty on success. The files in `alongside` are replaced with the settings file, all or none.
    QString saveSettings(const SettingsRecord &edited, const QList<FileStore::Replacement> &alongside = {});

    // RESET of a channel: the shown channels tell the instrument to set the channel to zero.
    void resetChannel(int channel);
    // The settings panel opened: the sampling count pauses.
    void settingsOpened();
    // The settings panel closed without a save: the sampling count goes on as the settings say.
    void settingsClosedWithoutSaving();
    // The program ends: the port is closed.
    void shutdown();

    // Who else hears of every reading and event: the record, the publisher, the trend.
    void addObserver(MonitorObserver *observer) { m_stream.addObserver(observer); }
    void removeObserver(MonitorObserver *observer) { m_stream.removeObserver(observer); }
    // For tests: the clocks that stamp the readings and age the values.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // For tests that drive the search and sampling ticks themselves: the timers keep their running
    // state but never fire by themselves.
    void setTicksDrivenByHand(bool byHand);

    const SettingsRecord &settings() const { return m_settings; }
    const SettingsLocation &location() const { return m_location; }
    const QString &baseName() const { return m_location.baseName; }
    float value(int channel) const { return m_channels.value(channel); }
    const ChannelFreshness &freshness() const { return m_freshness; }

    SerialLink &link() { return m_link; }
    InstrumentSearch &search() { return m_search; }
    SamplingCycle &sampling() { return m_sampling; }
    ChannelFreshness &freshness() { return m_freshness; }

private:
    SerialError apply();

    MonitorView &m_view;
    const SettingsLocation m_location;
    SettingsRecord m_settings;
    QString m_loadProblem;       // what the last load could not take, for the tooltip
    bool m_keepFileAside = false; // the file holds what a save would not write back

    Clock m_clock;
    MonitorStream m_stream;

    std::unique_ptr<SerialComponent> m_component;
    SerialLink m_link;
    ChannelFreshness m_freshness;
    ChannelValues m_channels;
    SamplingCycle m_sampling;
    InstrumentSearch m_search;
    LineHandler m_lineHandler;
};
