// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "status_colour.h"

#include <QString>
#include <QStringView>

#include <optional>

// One change of the status line, whole and typed: what it says, the colour it sets (if it sets
// one) and, for an alarm, the reason. The status line shows its parts; a log reads its kind
// rather than guessing from the order in which the parts were shown. The text is a view, valid
// for the call that carries the report.
struct StatusReport
{
    enum class Kind {
        Waiting,        // "wait...": the settings are loaded, the search is about to start
        Searching,      // an identify query goes out
        Found,          // the instrument answered with the application name
        Alarm,          // a port error, no response, settings not saved: with the reason
        InstrumentLine, // a line of the instrument as shown, or "???" for one that cannot be shown
        SamplingCount,  // the count of the sampling cycle ("STime:3 STimer:4")
        SamplingPhase,  // the colour of the sampling window alone: requested, or over
    };

    Kind kind;
    QStringView text;                  // empty for a sampling phase
    std::optional<StatusColour> colour; // none: the colour stays as it is
    QString reason;                    // an alarm's

    static StatusReport waiting() { return {Kind::Waiting, u"wait...", StatusColour::Wait, {}}; }
    static StatusReport searching() { return {Kind::Searching, u"Searching for uc code...", StatusColour::Wait, {}}; }
    static StatusReport found(QStringView text) { return {Kind::Found, text, StatusColour::Found, {}}; }
    static StatusReport alarm(QStringView text, const QString &reason)
    {
        return {Kind::Alarm, text, StatusColour::Alarm, reason};
    }
    static StatusReport instrumentLine(QStringView text) { return {Kind::InstrumentLine, text, std::nullopt, {}}; }
    static StatusReport samplingCount(QStringView text) { return {Kind::SamplingCount, text, std::nullopt, {}}; }
    static StatusReport samplingPhase(StatusColour colour) { return {Kind::SamplingPhase, {}, colour, {}}; }
};
