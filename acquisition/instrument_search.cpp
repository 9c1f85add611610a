// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "instrument_search.h"

#include "monitor_view.h"
#include "timing.h"

#include "device/serial_link.h"
#include "settings/settings_record.h"

namespace {

QString portErrorText(const SerialError &error)
{
    switch (error.number) {
    case SerialError::InvalidPortNumber:
        return QStringLiteral("Invalid Port Number!");
    case SerialError::PortAlreadyOpen:
        return QStringLiteral("Port already open!");
    default:
        return QLatin1String("COM Port comm-error! ") + QString::number(error.number);
    }
}

} // namespace

InstrumentSearch::InstrumentSearch(const SettingsRecord &settings, const QString &baseName, MonitorView &view,
                                   SerialLink &link, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_baseName(baseName)
    , m_view(view)
    , m_link(link)
{
    m_searchTimer.setInterval(Timing::kSearchInterval);
    m_searchTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_searchTimer, &QTimer::timeout, this, &InstrumentSearch::searchTick);
}

void InstrumentSearch::setDrivenByHand(bool byHand)
{
    m_searchTimer.setInterval(byHand ? Timing::kDrivenByHand : Timing::kSearchInterval);
}

void InstrumentSearch::start()
{
    Timing::startIfStopped(m_searchTimer);
}

void InstrumentSearch::stop()
{
    m_searchTimer.stop();
    m_ticksUntilSilence.reset();
}

QString InstrumentSearch::portDescription() const
{
    return QLatin1String("COM") + QString::number(m_settings.portNumber) + QLatin1String(" at ")
           + QString::fromLatin1(m_settings.baudRate) + QLatin1String(" baud");
}

void InstrumentSearch::searchTick()
{
    m_view.showStatus(StatusReport::searching());
    // A silence already being counted goes on; otherwise this query starts the count.
    bool silenceDue = false;
    if (m_ticksUntilSilence)
        silenceDue = --*m_ticksUntilSilence == 0;
    else
        m_ticksUntilSilence = Timing::kResponseTimeoutTicks;

    m_lastPortError = m_link.openAndIdentify();
    if (m_lastPortError)
        reportPortError(m_lastPortError);
    else
        m_reportedPortError = 0; // the port works: the next error is news again

    if (silenceDue)
        reportSilence();
}

void InstrumentSearch::reportSilence()
{
    // The count stops here and the next tick's query starts a new one, so the report stays until
    // that tick.
    m_ticksUntilSilence.reset();
    // Where nothing could be asked, the port itself is the reason, not the instrument.
    const QString reason = m_lastPortError
        ? QLatin1String("No query reached the instrument on ") + portDescription() + QLatin1String(": error ")
            + QString::number(m_lastPortError.number) + QLatin1String(", ") + m_lastPortError.detail
        : QLatin1String("The instrument did not answer on ") + portDescription()
            + QLatin1String(". Check the cable, the port number, the baud rate and the ucApp name \"")
            + QString::fromLatin1(m_settings.applicationName) + QLatin1String("\".");
    m_view.showStatus(StatusReport::alarm(u"No response!", reason));
    Q_EMIT silenceReported();
}

void InstrumentSearch::identified(QByteArrayView name)
{
    const QLatin1StringView text(name.data(), name.size());
    const bool wasSearching = isSearching();
    m_view.setDeviceCode(QLatin1String("Ardelis: uc=") + text + QLatin1String("  pc=") + m_baseName);
    stop();
    m_view.showStatus(StatusReport::found(QString(QLatin1String("Found: ") + text)));
    if (wasSearching) {
        m_reportedPortError = 0;
        Q_EMIT instrumentFound(text);
    }
    Q_EMIT instrumentIdentified();
}

void InstrumentSearch::portLost(const SerialError &error)
{
    m_ticksUntilSilence.reset();
    Q_EMIT portWasLost();
    reportPortError(error);
    start();
}

void InstrumentSearch::reportPortError(const SerialError &error)
{
    if (error.number != m_reportedPortError) {
        // A port that stays unusable fails again on every tick; the news is its first failure.
        m_reportedPortError = error.number;
        Q_EMIT portErrorReported(error.number);
    }
    const QString reason =
        error.detail.isEmpty() ? portDescription() : portDescription() + QLatin1String(": ") + error.detail;
    m_view.showStatus(StatusReport::alarm(portErrorText(error), reason));
}
