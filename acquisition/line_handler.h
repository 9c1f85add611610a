// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "device/serial_link.h"

#include <QString>

class ChannelValues;
class InstrumentSearch;
class MonitorView;
struct SettingsRecord;

// Acts on every line the instrument sends. Each line is shown in the status line with the port
// and baud rate in front; a line equal to the application name is the instrument identifying
// itself; a line "C01=" to "C08=" carries a value for that channel. A line can be both.
//
// A line that cannot be handled (longer than a 16-bit length, or with a value beyond single
// precision) shows "???" and changes nothing else.
class LineHandler final : public LineConsumer
{
public:
    LineHandler(const SettingsRecord &settings, MonitorView &view, ChannelValues &channels, InstrumentSearch &search);

    // The settings changed: the status line's prefix for received lines follows them.
    void settingsApplied();

    // LineConsumer
    void handleLine(QByteArrayView line) override;
    void handleOverlongLine() override;
    void handlePortFailure(const SerialError &error) override;
    void readStarted() override;
    void readFinished() override;

private:
    const SettingsRecord &m_settings;
    MonitorView &m_view;
    ChannelValues &m_channels;
    InstrumentSearch &m_search;
    qsizetype m_linePrefixLength = 0;
    QString m_lineStatus; // "COM:<port> Baud:<baud> COM data: " and the line, reused for every line
};
