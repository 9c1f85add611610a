// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor.h"

#include "monitor_view.h"

#include "device/commands.h"
#include "device/serial_component.h"
#include "settings/settings_file.h"


// Members are initialized in declaration order, so m_component must come before m_link, and
// m_clock before m_stream, m_freshness and m_channels, for these references to be valid.
Monitor::Monitor(std::unique_ptr<SerialComponent> component, MonitorView &view, SettingsLocation location,
                 QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_location(std::move(location))
    , m_stream(m_clock)
    , m_component(std::move(component))
    , m_link(*m_component)
    , m_freshness(view, m_stream, m_clock)
    , m_channels(view, m_freshness, m_stream, m_clock)
    , m_sampling(view, m_link)
    , m_search(m_settings, m_location.baseName, view, m_link)
    , m_lineHandler(m_settings, view, m_channels, m_search)
{
    // From here on the link hands every line, read bracket and port failure to the line handler;
    // the destructor clears this again.
    m_link.setConsumer(&m_lineHandler);
    // Each identification reaches the sampling cycle, not only the first one of a search.
    connect(&m_search, &InstrumentSearch::instrumentIdentified, &m_sampling, &SamplingCycle::instrumentIdentified);
    // A command the link could not send is reported like any other port error.
    connect(&m_link, &SerialLink::outputRefused, &m_search, &InstrumentSearch::reportPortError);
    connect(&m_search, &InstrumentSearch::instrumentFound, this,
            [this](const QString &name) { m_stream.event(MonitorEvent::found(name)); });
    connect(&m_search, &InstrumentSearch::silenceReported, this,
            [this] { m_stream.event(MonitorEvent::of(MonitorEvent::Kind::NoResponse)); });
    connect(&m_search, &InstrumentSearch::portErrorReported, this,
            [this](int number) { m_stream.event(MonitorEvent::portError(number)); });
    // The PortLost event goes out before the channels' Stale events.
    connect(&m_search, &InstrumentSearch::portWasLost, this, [this] {
        m_stream.event(MonitorEvent::of(MonitorEvent::Kind::PortLost));
        m_freshness.markAllStale();
    });
}

Monitor::~Monitor()
{
    // Cleared first, so the link holds no pointer to the handler while members are destroyed.
    m_link.setConsumer(nullptr);
}

void Monitor::start()
{
    // Leftover saves are removed before the settings file is read.
    removeLeftoverSaves(m_location.settingsFile());
    m_stream.event(MonitorEvent::of(MonitorEvent::Kind::Started));
    // The default name is set before reloading because loadSettings hands the current application
    // name to readSettingsFile.
    m_settings.applicationName = SettingsRecord::kDefaultApplicationName;
    reloadAndSearch();
}

void Monitor::reloadAndSearch()
{
    // The values shown are from before: a new search does not know whether they still hold.
    m_freshness.markAllStale();
    // Marking stale comes before the load, so the Stale events come before any settings event in
    // the stream.
    loadSettings();
    m_view.showStatus(StatusReport::waiting());
    m_search.start();
}

void Monitor::loadSettings()
{
    const QByteArray path = m_location.settingsFile();
    SettingsLoad load = readSettingsFile(path, m_settings.applicationName);
    // load.record replaces the settings whether or not the load succeeded.
    m_settings = load.record;
    const QString shownPath = m_location.settingsFileShown();
    // A missing file is the normal first start; only a file that is there but not usable, or not
    // usable whole, is worth a word.
    if (load.ok) {
        m_loadProblem = load.notes.isEmpty()
                            ? QString()
                            : QLatin1String("Settings file ") + shownPath + QLatin1String(": ")
                                  + load.notes.join(QLatin1String("; "))
                                  + QLatin1String(". A save will not write this back.");
        // A file read only in part is set aside at the next save, so that save does not overwrite
        // what it could not use.
        m_keepFileAside = !load.notes.isEmpty();
    } else {
        m_loadProblem = load.fileMissing ? QString()
                                         : QLatin1String("Settings file ") + shownPath
                                               + QLatin1String(" not used, defaults apply: ") + load.failure;
        // A missing file leaves nothing to set aside.
        m_keepFileAside = !load.fileMissing;
    }
    // If the port refuses the values, the defaults are applied, keeping the name that was read.
    // The second apply's result is not checked.
    if (SerialError error = apply()) {
        // The serial port refused a value that was read: the defaults take over, all but the
        // application name, which stays as it was read.
        SettingsRecord fallback;
        fallback.applicationName = m_settings.applicationName;
        m_settings = fallback;
        m_loadProblem = QLatin1String("Settings file ") + shownPath
                        + QLatin1String(" not used, defaults apply: the serial port refused it: ") + error.detail;
        m_keepFileAside = true;
        apply();
    }
    m_view.showSettingsFileProblem(m_loadProblem);
}

SerialError Monitor::apply()
{
    const std::optional<LineFormat> format = LineFormat::forInstrument(m_settings.baudRate);
    if (!format)
        return LineFormat::unreadableBaudRate(m_settings.baudRate);
    if (SerialError error = m_link.usePort(m_settings.portNumber, *format))
        return error;
    // The view, the timers and the stream follow the settings only after the port has accepted
    // them.
    m_view.showSettings(m_settings);
    m_sampling.applySampleTime(m_settings.sampleTime);
    m_freshness.setSampleTime(m_settings.sampleTime);
    m_lineHandler.settingsApplied();
    m_stream.settingsApplied(m_settings);
    return {};
}

QString Monitor::saveSettings(const SettingsRecord &edited, const QList<FileStore::Replacement> &alongside)
{
    const QByteArray path = m_location.settingsFile();
    QString failure;
    QString keptAs;
    if (m_keepFileAside) {
        failure = keepSettingsFileAside(path, &keptAs);
        // The flag stays set after a failure, so the next save tries to set the file aside again.
        m_keepFileAside = !failure.isEmpty(); // kept once is enough, whatever the save does next
    }
    // The new file is written only if setting the old one aside worked or was not needed.
    if (failure.isEmpty())
        failure = writeSettingsFile(path, edited, alongside);
    if (!failure.isEmpty()) {
        m_view.showStatus(StatusReport::alarm(u"Settings not saved!", failure));
        return failure;
    }
    // The port is closed before the reload, so the next search opens it with the saved values.
    m_link.close();
    // edited's application name is the one handed to readSettingsFile by the reload that follows.
    m_settings = edited;
    m_stream.event(MonitorEvent::of(MonitorEvent::Kind::SettingsSaved));
    reloadAndSearch();
    // The note is set after reloadAndSearch has shown the waiting status.
    if (!keptAs.isEmpty())
        m_view.setStatusDetail(QLatin1String("The file the settings could not use was kept as ") + keptAs
                               + QLatin1Char('.'));
    return {};
}

void Monitor::resetChannel(int channel)
{
    const QByteArrayView command = Commands::channelReset(channel);
    // An empty command means there is no reset for that channel: nothing is sent or recorded.
    if (command.isEmpty())
        return;
    m_link.sendCommand(command);
    m_stream.event(MonitorEvent::ofChannel(MonitorEvent::Kind::Reset, channel));
}

void Monitor::settingsOpened()
{
    // Sampling pauses while the settings are open; a save restarts it through reloadAndSearch and
    // apply.
    m_sampling.stop();
}

void Monitor::settingsClosedWithoutSaving()
{
    // Closing without a save restarts sampling with the sample time in use.
    m_sampling.applySampleTime(m_settings.sampleTime);
}

void Monitor::setTicksDrivenByHand(bool byHand)
{
    // All three timers switch together, so a test drives the search, the sampling and the
    // freshness checks itself.
    m_search.setDrivenByHand(byHand);
    m_sampling.setDrivenByHand(byHand);
    m_freshness.setDrivenByHand(byHand);
}

void Monitor::shutdown()
{
    // The port is closed before the Stopped event is recorded.
    m_link.close();
    m_stream.event(MonitorEvent::of(MonitorEvent::Kind::Stopped));
}
