#pragma once

#include "device/serial_link.h"

#include <QObject>
#include <QString>
#include <QTimer>

class ChannelValues;
class MonitorView;
class SamplingCycle;
struct SettingsRecord;

// Finds the instrument and acts on every line it sends. Searching, an identify query goes out
// every 2.5 seconds until a line equal to the expected application name comes back; a silence of
// five seconds is reported. Each line is shown in the status line; channel lines carry values.
class DeviceSearch : public QObject, public LineConsumer
{
    Q_OBJECT

public:
    DeviceSearch(const SettingsRecord &settings, const QString &baseName, MonitorView &view, SerialLink &link,
                 SamplingCycle &sampling, ChannelValues &channels, QObject *parent = nullptr);

    // Starts the search (unless it runs): the first query goes out one interval from now.
    void start();
    // The settings changed: the status line's prefix for received lines follows them.
    void settingsApplied();

    bool isSearching() const { return m_Timer1.isActive(); }
    bool isAwaitingResponse() const { return m_TimerCom.isActive(); }

    // Timer1's tick: configure and open the port if needed, and send the identify query.
    void InitPort();
    // TimerCom's tick: the instrument stayed silent.
    void onResponseTimeout();

    // LineConsumer
    void ProcessLine(QByteArrayView line) override;
    void ProcessOverlongLine() override;
    void PortFailed(const SerialError &error) override;

private:
    void showPortError(const SerialError &error);
    QString portDescription() const;

    const SettingsRecord &m_settings;
    const QString m_baseName;
    MonitorView &m_view;
    SerialLink &m_link;
    SamplingCycle &m_sampling;
    ChannelValues &m_channels;
    QTimer m_Timer1;
    QTimer m_TimerCom;
    qsizetype m_linePrefixLength = 0;
    QString m_lineStatus; // "COM:<port> Baud:<baud> COM data: " and the line, reused for every line
};
