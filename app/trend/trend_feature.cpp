// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "trend_feature.h"

#include "trend_opener.h"
#include "trend_window.h"

#include "acquisition/monitor.h"
#include "alarm/alarm_texts.h"
#include "app/look.h"
#include "app/main_window.h"
#include "event/monitor_event.h"
#include "history/reading_history.h"
#include "record/record_file_name.h"
#include "record/record_reader.h"

#include <QDateTime>
#include <QDir>

TrendFeature::TrendFeature(MainWindow &window)
    : m_window(window)
    , m_history(std::make_unique<ReadingHistory>(QDateTime::currentMSecsSinceEpoch()))
{
    Monitor &monitor = window.monitor();
    AlarmWatch &alarms = window.service().alarms();
    for (int channel = 1; channel <= Channels::kCount; ++channel)
        m_labels[std::size_t(channel - 1)] = QString::fromLatin1(monitor.settings().label(channel));

    m_opener = new TrendOpener(*m_history, monitor.baseName(),
                               [this] {
                                   QList<TrendChannel> channels;
                                   for (int n = 1; n <= Channels::kShownCount; ++n)
                                       channels.append({n, m_labels[std::size_t(n - 1)], Look::channelColour(n)});
                                   return channels;
                               },
                               &window);
    const QString records = monitor.location().recordsFolder;
    m_opener->setRecord(
        readRecordFile, [records] { return recordDays(records); },
        [records](QDate day) { return QDir(records).filePath(recordFileName(day)); });
    connect(&window, &MainWindow::trendRequested, m_opener.data(), &TrendOpener::open);
    monitor.addObserver(this);
    // The alarms' events reach the history as the monitor's own do; they come from the alarms'
    // owner rather than from the monitor.
    connect(&alarms, &AlarmWatch::alarmEvent, this, [this](int channel, const AlarmEvent &event) {
        m_history->applyEvent(event.atMs, MonitorEvent::ofChannel(AlarmTexts::eventKind(event.kind), channel));
    });
    // The limits as set now: from the alarms' owner when the trend is built, and whenever they
    // change (the Alarms dialog's OK, SAVE-CLOSE), which also emits alarmChanged.
    const auto showLimits = [&alarms](TrendWindow &trend, int channel) {
        const AlarmLimits &limits = alarms.alarm(channel).limits();
        trend.setLimits(channel, limits.low, limits.high);
    };
    connect(m_opener.data(), &TrendOpener::windowBuilt, this, [showLimits](TrendWindow *trend) {
        for (int channel = 1; channel <= Channels::kShownCount; ++channel)
            showLimits(*trend, channel);
    });
    connect(&alarms, &AlarmWatch::alarmChanged, this, [this, showLimits](int channel) {
        if (TrendWindow *trend = m_opener ? m_opener->window() : nullptr)
            showLimits(*trend, channel);
    });
}

TrendFeature::~TrendFeature()
{
    m_window.monitor().removeObserver(this);
    // Before the history goes: the trend window and the record's loader refer to it.
    delete m_opener.data();
}

TrendOpener &TrendFeature::opener()
{
    return *m_opener;
}

void TrendFeature::readingTaken(qint64 utcMs, int channel, float value)
{
    m_history->append(channel, utcMs, value);
}

void TrendFeature::eventHappened(qint64 utcMs, const MonitorEvent &event)
{
    m_history->applyEvent(utcMs, event);
}

void TrendFeature::settingsApplied(const SettingsRecord &settings)
{
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        QString &label = m_labels[std::size_t(channel - 1)];
        label = QString::fromLatin1(settings.label(channel));
        if (TrendWindow *trend = m_opener ? m_opener->window() : nullptr; trend && Channels::isShown(channel))
            trend->setLabel(channel, label);
    }
}
