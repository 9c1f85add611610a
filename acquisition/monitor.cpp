#include "monitor.h"

#include "monitor_view.h"

#include "device/commands.h"
#include "device/serial_component.h"
#include "settings/settings_file.h"

#include <QFileInfo>

Monitor::Monitor(std::unique_ptr<SerialComponent> component, MonitorView &view, const QString &executableDir,
                 const QString &baseName, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_executableDir(executableDir)
    , m_baseName(baseName)
    , m_component(std::move(component))
    , m_channels(view)
    , m_sampling(view, m_link)
    , m_search(m_settings, m_baseName, view, m_link, m_sampling, m_channels)
    , m_link(*m_component, m_search)
{
}

Monitor::~Monitor() = default;

void Monitor::start()
{
    m_settings.ucApp = SettingsRecord::kDefaultUcApp;
    ReloadAndSearch();
}

void Monitor::ReloadAndSearch()
{
    LoadSettings();
    m_view.setStatusColour(StatusColour::Wait);
    m_view.setStatusText(u"wait...");
    if (!m_loadFailure.isEmpty())
        m_view.setStatusDetail(m_loadFailure);
    m_search.start();
}

void Monitor::LoadSettings()
{
    m_settingsPath = ::SettingsPath(m_executableDir, m_baseName);
    SettingsLoad load = ReadSettingsFile(m_settingsPath, m_settings.ucApp);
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
        fallback.ucApp = m_settings.ucApp;
        m_settings = fallback;
        m_loadFailure = QLatin1String("Settings file ") + m_settingsPath
                        + QLatin1String(" not used, defaults apply: the serial port refused it: ") + error.detail;
        apply();
    }
}

SerialError Monitor::apply()
{
    if (SerialError error = m_component->setCommPort(m_settings.ComPort))
        return error;
    if (SerialError error = m_component->setSettings(m_settings.Baud + ",N,8,1"))
        return error;
    m_view.showSettings(m_settings);
    m_sampling.applySampleTime(m_settings.STime);
    m_search.settingsApplied();
    return {};
}

QString Monitor::SaveSettings(const SettingsRecord &edited)
{
    if (const QString failure = WriteSettingsFile(m_settingsPath, edited); !failure.isEmpty()) {
        m_view.setStatusColour(StatusColour::Alarm);
        m_view.setStatusText(u"Settings not saved!");
        m_view.setStatusDetail(failure);
        return failure;
    }
    m_link.closePort();
    m_settings = edited;
    ReloadAndSearch();
    return {};
}

void Monitor::resetChannel(int channel)
{
    const QByteArrayView command = Commands::ChannelReset(channel);
    if (!command.isEmpty())
        m_link.SendCommand(command);
}

void Monitor::settingsOpened()
{
    m_sampling.stop();
}

void Monitor::shutdown()
{
    m_link.closePort();
}
