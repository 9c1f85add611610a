// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_service.h"

#include "acquisition/monitor_event.h"
#include "acquisition/timing.h"
#include "device/serial_component.h"

#include "alarm/alarm_texts.h"

#include <QDateTime>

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
    connect(&m_alarms, &AlarmWatch::alarmEvent, this, &MonitorService::onAlarmEvent);
    connect(&m_alarms, &AlarmWatch::alarmChanged, this, &MonitorService::publishAlarm);
    connect(&m_publisher, &MqttPublisher::alarmAcknowledgeRequested, &m_alarms, &AlarmWatch::acknowledge);
}

MonitorService::~MonitorService()
{
    m_monitor.removeObserver(&m_alarms);
    m_monitor.removeObserver(this);
}

void MonitorService::start()
{
    m_options = MonitorOptions::read(m_location.companionFile(), &m_optionsProblems);
    applyOptions();
    m_monitor.start();
}

void MonitorService::applyOptions()
{
    m_recorder.setEnabled(m_options.recordReadings);
    PublishSettings publish = m_options.publish;
    if (m_overrides.publishUrl)
        publish.url = *m_overrides.publishUrl;
    m_publisher.start(publish, m_location.baseName);
    m_alarms.setLimits(m_options.alarms);
}

void MonitorService::shutdown()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_monitor.shutdown();
    m_recorder.flush();
    m_publisher.stop();
}

QString MonitorService::saveSettings(const SettingsRecord &edited, const MonitorOptions &options)
{
    const bool optionsChanged = options != m_options;
    if (optionsChanged) {
        if (const QString failure = options.write(m_location.companionFile()); !failure.isEmpty())
            return failure;
        // What the file could not use was not written back; cleared before the reload below shows
        // the problems of the files again.
        m_optionsProblems.clear();
    }
    if (const QString failure = m_monitor.saveSettings(edited); !failure.isEmpty())
        return failure;
    if (optionsChanged) {
        m_options = options;
        applyOptions();
    }
    return {};
}

void MonitorService::onAlarmEvent(int channel, const AlarmEvent &event)
{
    const QString &label = m_labels[std::size_t(channel - 1)];
    const QString text = AlarmTexts::eventText(event.kind);
    m_recorder.addEvent(event.atMs, text, channel, label, event.value);
    if (m_publisher.state() != MqttPublisher::State::Off)
        m_publisher.publishEvent(QDateTime::fromMSecsSinceEpoch(event.atMs, Qt::UTC), text, channel);

    const ChannelAlarm &alarm = m_alarms.alarm(channel);
    emit alarmNote(AlarmTexts::eventLine(channel, label, event.kind, event.value, alarm.limit()),
                   alarm.limits().priority);
    if (event.kind == AlarmEvent::Kind::RaisedHigh || event.kind == AlarmEvent::Kind::RaisedLow)
        emit alarmRose({channel, label, event.kind == AlarmEvent::Kind::RaisedLow ? AlarmSide::Low : AlarmSide::High,
                        alarm.limits().priority, event.value, alarm.limit()});
}

void MonitorService::publishAlarm(int channel)
{
    const ChannelAlarm &alarm = m_alarms.alarm(channel);
    if (!alarm.limits().isSet()) {
        m_publisher.publishAlarm(channel, std::nullopt);
        return;
    }
    const AlarmState &state = alarm.state();
    MessageBuilder::AlarmReport report;
    report.state = !state.isActive()              ? QStringLiteral("normal")
                   : state.side == AlarmSide::Low ? QStringLiteral("low")
                                                  : QStringLiteral("high");
    report.acknowledged = !state.waitsForAcknowledgement();
    report.noData = state.noData;
    report.priority = AlarmTexts::priorityName(alarm.limits().priority);
    report.limit = alarm.limit();
    report.value = alarm.lastValue();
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
    const QString label = event.channel ? m_labels[std::size_t(event.channel - 1)] : QString();
    const QString text = event.text();
    m_recorder.addEvent(utcMs, text, event.channel, label);
    if (m_publisher.state() == MqttPublisher::State::Off)
        return;
    if (event.kind == MonitorEvent::Kind::Stale)
        m_publisher.publishStale(event.channel);
    m_publisher.publishEvent(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC), text,
                             event.channel ? std::optional<int>(event.channel) : std::nullopt);
}

void MonitorService::settingsApplied(const SettingsRecord &settings)
{
    QList<MqttPublisher::ShownChannel> shown;
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        m_labels[std::size_t(channel - 1)] = QString::fromLatin1(settings.label(channel));
        if (Channels::isShown(channel))
            shown.append({channel, m_labels[std::size_t(channel - 1)]});
    }
    std::optional<std::chrono::milliseconds> cycle;
    if (settings.sampleTime > 0)
        cycle = (settings.sampleTime + Timing::kSamplingWindowTicks) * std::chrono::milliseconds(Timing::kSamplingTick);
    m_publisher.setDiscoveryChannels(shown, cycle);
}
