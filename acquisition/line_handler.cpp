// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "line_handler.h"

#include "channel_values.h"
#include "instrument_search.h"
#include "monitor_view.h"

#include "device/number_reader.h"
#include "settings/settings_record.h"

#include <limits>

namespace {

// A line longer than a 16-bit length is not handled, only reported.
constexpr qsizetype kLongestHandledLine = std::numeric_limits<qint16>::max();
constexpr qsizetype kChannelPrefixLength = 4; // "C01=" to "C08="

// The channel a line reports, or 0 when it is no channel line.
int channelOf(QByteArrayView line)
{
    // The same four-byte test as the channel prefix; the size test keeps the indexes in range.
    if (line.size() < kChannelPrefixLength || line[0] != 'C' || line[1] != '0' || line[3] != '=')
        return 0;
    const int channel = line[2] - '0';
    // Any byte can land here: 'A' gives 17 and '0' gives 0, and Channels::isValid turns both into
    // "no channel line".
    return Channels::isValid(channel) ? channel : 0;
}

} // namespace

LineHandler::LineHandler(const SettingsRecord &settings, MonitorView &view, ChannelValues &channels,
                         InstrumentSearch &search)
    : m_settings(settings)
    , m_view(view)
    , m_channels(channels)
    , m_search(search)
{
    // Builds the status prefix before the first line, because handleLine truncates to its length.
    settingsApplied();
}

void LineHandler::settingsApplied()
{
    m_lineStatus = QLatin1String("COM:") + QString::number(m_settings.portNumber) + QLatin1String(" Baud:")
                   + QString::fromLatin1(m_settings.baudRate) + QLatin1String(" COM data: ");
    m_linePrefixLength = m_lineStatus.size();
}

void LineHandler::handleLine(QByteArrayView line)
{
    // Every line, even one that is then refused, ends the silence count first.
    m_search.lineArrived();
    if (line.size() > kLongestHandledLine) {
        m_view.showStatus(StatusReport::instrumentLine(u"???"));
        return;
    }
    // Cutting back to the prefix reuses the buffer instead of rebuilding the port and baud text.
    m_lineStatus.truncate(m_linePrefixLength);
    m_lineStatus.append(QLatin1StringView(line.data(), line.size()));
    m_view.showStatus(StatusReport::instrumentLine(m_lineStatus));

    // Identity comes before the channel value, so a line that is both is found before it is
    // stored.
    if (line == m_settings.applicationName)
        m_search.identified(line);

    if (const int channel = channelOf(line)) {
        bool hasNumber = true;
        // hasNumber goes on to store(), which keeps the value either way and hands on whether a
        // number was read.
        const double value = readNumberPrefix(line.sliced(kChannelPrefixLength), &hasNumber);
        if (!m_channels.store(channel, value, hasNumber))
            m_view.showStatus(StatusReport::instrumentLine(u"???"));
    }
}

void LineHandler::handleOverlongLine()
{
    m_search.lineArrived();
    m_view.showStatus(StatusReport::instrumentLine(u"???"));
}

void LineHandler::readStarted()
{
    // Lines of one port read share a moment until readFinished(); without the release, later reads
    // would keep reusing the old moment.
    m_channels.holdTime();
}

void LineHandler::readFinished()
{
    m_channels.releaseTime();
}

void LineHandler::handlePortFailure(const SerialError &error)
{
    // The search restarts itself; Monitor turns its portWasLost signal into a PortLost event and
    // marks every value stale.
    m_search.portLost(error);
}
