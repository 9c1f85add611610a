// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "trend_feature.h"

#include "trend_opener.h"
#include "trend_window.h"

#include "acquisition/monitor.h"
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
    m_opener->setRecord(readRecordFile, [records](QDate day) { return QDir(records).filePath(recordFileName(day)); });
    connect(&window, &MainWindow::trendRequested, m_opener.data(), &TrendOpener::open);
    monitor.addObserver(this);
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
