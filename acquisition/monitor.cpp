#include "monitor.h"

#include "monitor_view.h"

#include "device/commands.h"
#include "device/serial_component.h"
#include "settings/settings_file.h"

#include <QFileInfo>

Monitor::Monitor(std::unique_ptr<SerialComponent> component, MonitorView &view, const QString &settingsFolder,
                 const QString &baseName, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_settingsFolder(settingsFolder)
    , m_baseName(baseName)
    , m_component(std::move(component))
    , m_link(*m_component)
    , m_channels(view)
    , m_sampling(view, m_link)
    , m_search(m_settings, m_baseName, view, m_link)
    , m_lineHandler(m_settings, view, m_channels, m_search)
{
    m_link.setConsumer(&m_lineHandler);
    connect(&m_search, &InstrumentSearch::instrumentFound, &m_sampling, &SamplingCycle::instrumentIdentified);
}

Monitor::~Monitor()
{
    m_link.setConsumer(nullptr);
}

void Monitor::start()
{
    m_settings.applicationName = SettingsRecord::kDefaultApplicationName;
    reloadAndSearch();
}

void Monitor::reloadAndSearch()
{
    loadSettings();
    m_view.setStatusColour(StatusColour::Wait);
    m_view.setStatusText(u"wait...");
    if (!m_loadFailure.isEmpty())
        m_view.setStatusDetail(m_loadFailure);
    m_search.start();
}

void Monitor::loadSettings()
{
    m_settingsPath = settingsFilePath(m_settingsFolder, m_baseName);
    SettingsLoad load = readSettingsFile(m_settingsPath, m_settings.applicationName);
    m_settings = load.record;
    // A missing file is the normal first start; only a file that is there but not usable is
    // worth a word in the status line's tooltip.
    const bool fileExists = QFileInfo::exists(m_settingsPath);
    m_loadFailure = load.ok || !fileExists
                        ? QString()
                        : QLatin1String("Settings file ") + m_settingsPath + QLatin1String(" not used, defaults apply: ")
                              + load.failure;
    if (SerialError error = apply()) {
        // The serial port refused a value that was read: the defaults take over, all but the
        // application name, which stays as it was read.
        SettingsRecord fallback;
        fallback.applicationName = m_settings.applicationName;
        m_settings = fallback;
        m_loadFailure = QLatin1String("Settings file ") + m_settingsPath
                        + QLatin1String(" not used, defaults apply: the serial port refused it: ") + error.detail;
        apply();
    }
}

SerialError Monitor::apply()
{
    const std::optional<LineFormat> format = LineFormat::forInstrument(m_settings.baudRate);
    if (!format)
        return LineFormat::unreadableBaudRate(m_settings.baudRate);
    if (SerialError error = m_link.usePort(m_settings.portNumber, *format))
        return error;
    m_view.showSettings(m_settings);
    m_sampling.applySampleTime(m_settings.sampleTime);
    m_lineHandler.settingsApplied();
    return {};
}

QString Monitor::saveSettings(const SettingsRecord &edited)
{
    if (const QString failure = writeSettingsFile(m_settingsPath, edited); !failure.isEmpty()) {
        m_view.setStatusColour(StatusColour::Alarm);
        m_view.setStatusText(u"Settings not saved!");
        m_view.setStatusDetail(failure);
        return failure;
    }
    m_link.close();
    m_settings = edited;
    reloadAndSearch();
    return {};
}

void Monitor::resetChannel(int channel)
{
    const QByteArrayView command = Commands::channelReset(channel);
    if (!command.isEmpty())
        m_link.sendCommand(command);
}

void Monitor::settingsOpened()
{
    m_sampling.stop();
}

void Monitor::setTicksDrivenByHand(bool byHand)
{
    m_search.setDrivenByHand(byHand);
    m_sampling.setDrivenByHand(byHand);
}

void Monitor::shutdown()
{
    m_link.close();
}
