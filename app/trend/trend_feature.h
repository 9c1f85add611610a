// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "acquisition/monitor_observer.h"
#include "device/channels.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>

class MainWindow;
class ReadingHistory;
class TrendOpener;

// The readings over time for the main window: keeps every reading and event of this run in a
// history from the start, and opens the trend window on it when the window asks (Ctrl+T, a
// double-click), reading the record files of today and the day before then. It must not outlive
// the window; what it built on its history (the trend window, the reading of the record) goes
// with it, even when the main window's other children are still there.
class TrendFeature : public QObject, private MonitorObserver
{
    Q_OBJECT

public:
    explicit TrendFeature(MainWindow &window);
    ~TrendFeature() override;

    ReadingHistory &history() { return *m_history; }
    TrendOpener &opener();

private:
    // MonitorObserver
    void readingTaken(qint64 utcMs, int channel, float value) override;
    void eventHappened(qint64 utcMs, const MonitorEvent &event) override;
    void settingsApplied(const SettingsRecord &settings) override;

    MainWindow &m_window;
    std::unique_ptr<ReadingHistory> m_history;
    QPointer<TrendOpener> m_opener; // a child of the main window, deleted with this feature
    std::array<QString, Channels::kCount> m_labels;
};
