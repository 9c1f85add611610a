// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "alarm_watch.h"
#include "alarm/alarm_rise.h"
#include "monitor_options.h"

#include "acquisition/monitor.h"
#include "acquisition/monitor_observer.h"
#include "publish/mqtt_publisher.h"
#include "record/recorder.h"

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class MonitorView;
class SerialComponent;

// The monitor with everything that hears of its readings beyond the screen: the record on disk,
// the publisher and the alarms, and the companion file that configures them. The window and the headless
// program both run one; they differ only in how they show the status.
class MonitorService : public QObject, private MonitorObserver
{
    Q_OBJECT

public:
    struct Overrides
    {
        std::optional<QString> publishUrl; // from the command line, over the companion file's
    };

    MonitorService(std::unique_ptr<SerialComponent> component, MonitorView &view, const SettingsLocation &location,
                   Overrides overrides = {}, QObject *parent = nullptr);
    ~MonitorService() override;

    // The monitor starts: the record and the publisher as the companion file says, then the
    // first load and search.
    void start();
    // The program ends, within kShutdownBound: the port is closed, the record is on disk (it may
    // take kRecordShutdownWait of it) and then the publisher says "offline". What is not done in
    // time is left behind with a log line: the window closes and the service stops when promised.
    void shutdown();

    static constexpr std::chrono::milliseconds kShutdownBound{2000};
    static constexpr std::chrono::milliseconds kRecordShutdownWait{1200};

    // Saves the settings and the options (the companion file only when they changed, or when it
    // held a value that could not be used), then starts over with them. Both files are checked and
    // written beside themselves before either is replaced, and when the second cannot take its
    // place the first is put back. Empty on success, else the reason; nothing changes then.
    QString saveSettings(const SettingsRecord &edited, const MonitorOptions &options);

    Monitor &monitor() { return m_monitor; }
    const Monitor &monitor() const { return m_monitor; }
    Recorder &recorder() { return m_recorder; }
    MqttPublisher &publisher() { return m_publisher; }
    AlarmWatch &alarms() { return m_alarms; }
    const MonitorOptions &options() const { return m_options; }
    // What the companion file held that is not used, for the status tooltip and the settings
    // panel; empty when it held nothing amiss. Each problem is also logged once as it is found.
    const QString &optionsProblem() const { return m_optionsProblem; }

signals:
    void optionsProblemChanged(const QString &problem);
    // A line for the log about an alarm, "Channel 1 (Bath): alarm high, value 41.5, limit 40",
    // with the priority of the channel's alarm.
    void alarmNote(const QString &text, AlarmPriority priority);
    // An alarm rose, for those who tell people away from the window.
    void alarmRose(const AlarmRise &rise);

private:
    // MonitorObserver
    void readingTaken(qint64 utcMs, int channel, float value) override;
    void eventHappened(qint64 utcMs, const MonitorEvent &event) override;
    void settingsApplied(const SettingsRecord &settings) override;

    void applyOptions();
    void onAlarmEvent(int channel, const AlarmEvent &event);
    void publishAlarm(int channel);
    void readOptions();

    const SettingsLocation m_location;
    const Overrides m_overrides;
    MonitorOptions m_options;
    QStringList m_unusableOptionKeys; // rewritten by the next save
    QString m_optionsProblem;
    // Declared before the monitor, which reports to them while it is built and torn down.
    Recorder m_recorder;
    MqttPublisher m_publisher;
    AlarmWatch m_alarms;
    std::array<QString, Channels::kCount> m_labels; // the labels readings are filed under
    Monitor m_monitor;
    bool m_stopped = false;
};
