// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_service.h"

#include "acquisition/timing.h"
#include "device/serial_component.h"
#include "event/monitor_event.h"

#include "alarm/alarm_texts.h"
#include "settings/companion_file.h"

#include <QDateTime>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcService, "monitor.service")
Q_LOGGING_CATEGORY(lcOptions, "monitor.options")
} // namespace

// Members are built in declaration order, so the recorder, the publisher and the alarms exist
// before the monitor that reports to them.
MonitorService::MonitorService(std::unique_ptr<SerialComponent> component, MonitorView &view,
                               const SettingsLocation &location, Overrides overrides, QObject *parent)
    : QObject(parent)
    , m_location(location)
    , m_overrides(std::move(overrides))
    , m_recorder(location.recordsFolder)
    , m_monitor(std::move(component), view, location)
{
    // After this service, so that the reading that raises an alarm is recorded before the alarm.
    m_monitor.addObserver(this);
    m_monitor.addObserver(&m_alarms);
    // Alarm events feed the record, the publisher and the log. A change of state only republishes
    // that channel's alarm.
    connect(&m_alarms, &AlarmWatch::alarmEvent, this, &MonitorService::onAlarmEvent);
    connect(&m_alarms, &AlarmWatch::alarmChanged, this, &MonitorService::publishAlarm);
    // Acknowledgements from the publisher reach acknowledge(), which ignores channel numbers out
    // of range.
    connect(&m_publisher, &MqttPublisher::alarmAcknowledgeRequested, &m_alarms, &AlarmWatch::acknowledge);
}

MonitorService::~MonitorService()
{
    // The observers are removed in the reverse of the order they were added, before any member is
    // destroyed.
    m_monitor.removeObserver(&m_alarms);
    m_monitor.removeObserver(this);
}

void MonitorService::start()
{
    // Only the temporary files of our own saves: nothing else beside it is taken for one.
    FileStore::removeLeftoverSaves(m_location.companionFile(), [](const QByteArray &) { return false; });
    // Options are read and applied before the monitor starts, so the first reading already meets
    // its alarm limits and the recording setting.
    readOptions();
    applyOptions();
    m_monitor.start();
}

void MonitorService::readOptions()
{
    MonitorOptions::Reading reading = MonitorOptions::read(m_location.companionFile());
    m_options = std::move(reading.options);
    m_unusableOptionKeys = std::move(reading.unusableKeys);
    const QString problem = reading.problems.join(u'\n');
    // The options are always replaced, but the problem is logged and signalled only when its text
    // differs, so a re-read that finds the same problem stays quiet.
    if (problem == m_optionsProblem)
        return;
    for (const QString &line : std::as_const(reading.problems))
        qCWarning(lcOptions).noquote() << line;
    m_optionsProblem = problem;
    emit optionsProblemChanged(m_optionsProblem);
}

void MonitorService::applyOptions()
{
    m_recorder.setEnabled(m_options.recordReadings);
    PublishSettings publish = m_options.publish;
    // The command-line URL wins only in what is applied. m_options keeps the file's value, so a
    // save never writes the override into the file.
    if (m_overrides.publishUrl)
        publish.url = *m_overrides.publishUrl;
    m_publisher.start(publish, m_location.baseName);
    // Last, after the publisher has started, because each channel whose limits change is published
    // at once through publishAlarm.
    m_alarms.setLimits(m_options.alarms);
}

void MonitorService::shutdown()
{
    // A second call does nothing, so both the window and the program's end may call it.
    if (m_stopped)
        return;
    m_stopped = true;
    // The deadline is taken before any step. The publisher gets only what remains of
    // kShutdownBound after the port and the record: if the record took its full 1200 ms, about 800
    // ms are left.
    const auto deadline = std::chrono::steady_clock::now() + kShutdownBound;
    m_monitor.shutdown();
    // The readings first: they are what the user keeps. A record that cannot be written has said
    // so already.
    if (!m_recorder.shutDown(kRecordShutdownWait) && !m_recorder.isFailing())
        qCWarning(lcService).noquote()
            << QStringLiteral("The record was not confirmed on disk within %1 s; the system finishes writing it")
                   .arg(double(kRecordShutdownWait.count()) / 1000.0);
    m_publisher.stop(deadline);
}

QString MonitorService::saveSettings(const SettingsRecord &edited, const MonitorOptions &options)
{
    const bool optionsChanged = options != m_options;
    QList<FileStore::Replacement> companion;
    // The companion file is untouched when the options are unchanged and no key needs rewriting.
    if (optionsChanged || !m_unusableOptionKeys.isEmpty()) {
        const QByteArray path = m_location.companionFile();
        // Read again: what others keep in it (another feature's group, a hand edit) stays.
        IniDocument file;
        if (QString failure = CompanionFile::readForChange(path, &file); !failure.isEmpty())
            return failure;
        // Changes are counted against m_options, the options as read from the file, not as applied
        // with the override.
        options.writeChanges(file, m_options, m_unusableOptionKeys);
        companion.append({path, file.bytes()});
    }
    // The monitor replaces the settings file and the companion together. On failure nothing is
    // re-read or applied.
    if (const QString failure = m_monitor.saveSettings(edited, companion); !failure.isEmpty())
        return failure;
    if (!companion.isEmpty()) {
        // Re-read so that the unusable keys and the problem reflect the file just written. It is
        // applied again only when options really changed, so rewriting unusable keys alone
        // restarts nothing.
        readOptions();
        if (optionsChanged)
            applyOptions();
    }
    return {};
}

void MonitorService::onAlarmEvent(int channel, const AlarmEvent &event)
{
    // The label set by the latest settingsApplied, so the record and the note file the event under
    // the channel's current name.
    const QString &label = m_labels[std::size_t(channel - 1)];
    const MonitorEvent recorded = MonitorEvent::ofChannel(AlarmTexts::eventKind(event.kind), channel);
    const QString text = recorded.text();
    m_recorder.addEvent(event.atMs, recorded, label, event.value);
    // Publishing is skipped while the publisher is off, but the record always gets the event.
    if (m_publisher.state() != MqttPublisher::State::Off)
        m_publisher.publishEvent(QDateTime::fromMSecsSinceEpoch(event.atMs, Qt::UTC), text, channel);

    const ChannelAlarm &alarm = m_alarms.alarm(channel);
    emit alarmNote(AlarmTexts::eventLine(channel, label, event.kind, event.value, alarm.limit()),
                   alarm.limits().priority);
    // Only a rise tells people away from the window. RaisedLow maps to the low side, and
    // RaisedHigh to high.
    if (event.kind == AlarmEvent::Kind::RaisedHigh || event.kind == AlarmEvent::Kind::RaisedLow)
        emit alarmRose({channel, label, event.kind == AlarmEvent::Kind::RaisedLow ? AlarmSide::Low : AlarmSide::High,
                        alarm.limits().priority, event.value, alarm.limit()});
}

void MonitorService::publishAlarm(int channel)
{
    const ChannelAlarm &alarm = m_alarms.alarm(channel);
    // A channel without limits is published with no report at all.
    if (!alarm.limits().isSet()) {
        m_publisher.publishAlarm(channel, std::nullopt);
        return;
    }
    const AlarmState &state = alarm.state();
    MessageBuilder::AlarmReport report;
    // Inactive reads "normal". An active alarm reads its side, "low" or "high".
    report.state = !state.isActive()              ? QStringLiteral("normal")
                   : state.side == AlarmSide::Low ? QStringLiteral("low")
                                                  : QStringLiteral("high");
    report.acknowledged = !state.waitsForAcknowledgement();
    report.noData = state.noData;
    report.priority = AlarmTexts::priorityName(alarm.limits().priority);
    report.limit = alarm.limit();
    report.value = alarm.lastValue();
    // A sinceMs of zero or less leaves `since` unset in the report.
    if (state.sinceMs > 0)
        report.since = QDateTime::fromMSecsSinceEpoch(state.sinceMs, Qt::UTC);
    m_publisher.publishAlarm(channel, report);
}

void MonitorService::readingTaken(qint64 utcMs, int channel, float value)
{
    const QString &label = m_labels[std::size_t(channel - 1)];
    m_recorder.addReading(utcMs, channel, label, value);
    if (m_publisher.state() != MqttPublisher::State::Off)
        m_publisher.publishReading(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC), channel, value, label);
}

void MonitorService::eventHappened(qint64 utcMs, const MonitorEvent &event)
{
    // Channel 0 marks an event of no channel. It gets an empty label, and publishEvent gets no
    // channel.
    const QString label = event.channel ? m_labels[std::size_t(event.channel - 1)] : QString();
    m_recorder.addEvent(utcMs, event, label);
    if (m_publisher.state() == MqttPublisher::State::Off)
        return;
    // A stale event also publishes the channel's stale marker before its event text.
    if (event.kind == MonitorEvent::Kind::Stale)
        m_publisher.publishStale(event.channel);
    m_publisher.publishEvent(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC), event.text(),
                             event.channel ? std::optional<int>(event.channel) : std::nullopt);
}

void MonitorService::settingsApplied(const SettingsRecord &settings)
{
    QList<MqttPublisher::ShownChannel> shown;
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        // Labels are refreshed for every channel, but only shown channels are announced for
        // discovery.
        m_labels[std::size_t(channel - 1)] = QString::fromLatin1(settings.label(channel));
        if (Channels::isShown(channel))
            shown.append({channel, m_labels[std::size_t(channel - 1)]});
    }
    std::optional<std::chrono::milliseconds> cycle;
    // A cycle is given only for a positive sampleTime: (sampleTime + kSamplingWindowTicks) ticks
    // of kSamplingTick milliseconds each. Otherwise discovery gets no cycle.
    if (settings.sampleTime > 0)
        cycle = (settings.sampleTime + Timing::kSamplingWindowTicks) * std::chrono::milliseconds(Timing::kSamplingTick);
    m_publisher.setDiscoveryChannels(shown, cycle);
}
