// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "device/serial_error.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class MonitorView;
class SerialLink;
struct SettingsRecord;

// Looks for the instrument: every 2.5 seconds it opens the port if needed and sends the identify
// query, until the instrument answers with the expected application name. Five seconds without
// any line after a query are reported as "No response!", and port errors in words.
//
// The search and the silence share one clock, the search timer: the silence is counted in search
// ticks, so on the tick where both fall due the report of silence comes after the tick's own
// "Searching for uc code..." and stays until the next tick.
class InstrumentSearch : public QObject
{
    Q_OBJECT

public:
    InstrumentSearch(const SettingsRecord &settings, const QString &baseName, MonitorView &view, SerialLink &link,
                     QObject *parent = nullptr);

    // Starts the search unless it runs: the first query goes out one interval from now.
    void start();
    // Stops the search and forgets a silence being counted.
    void stop();

    // For tests that call searchTick() themselves: the search still starts and stops, but its
    // timer never fires by itself.
    void setDrivenByHand(bool byHand);

    bool isSearching() const { return m_searchTimer.isActive(); }
    bool isAwaitingResponse() const { return m_ticksUntilSilence.has_value(); }

    // The search timer's tick: opens the port if needed and sends the identify query; reports the
    // silence when it has lasted long enough.
    void searchTick();

    // What the line handler saw: any line ends a silence; the application name ends the search.
    void lineArrived() { m_ticksUntilSilence.reset(); }
    void identified(QByteArrayView name);
    // The open port failed under us: say so and search again, so that the instrument is found by
    // itself when it comes back.
    void portLost(const SerialError &error);
    // Shows a port error in words, with the port and the system's reason in the tooltip.
    void reportPortError(const SerialError &error);

Q_SIGNALS:
    // A line equal to the application name arrived.
    void instrumentIdentified();
    // The instrument answered with the application name after a search: found once per search.
    void instrumentFound(const QString &name);
    // A query stayed without any answer.
    void silenceReported();
    // The port could not be opened or written, with another error than last time.
    void portErrorReported(int number);
    // The open port failed under us.
    void portWasLost();

private:
    void reportSilence();
    QString portDescription() const;

    const SettingsRecord &m_settings;
    const QString m_baseName;
    MonitorView &m_view;
    SerialLink &m_link;
    QTimer m_searchTimer;
    std::optional<int> m_ticksUntilSilence; // counting while a query waits for any line
    SerialError m_lastPortError;            // of the latest query: why it did not go out
    int m_reportedPortError = 0;            // the error last told through portErrorReported
};
