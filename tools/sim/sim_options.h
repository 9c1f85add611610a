// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class QCoreApplication;

// Everything the command line decides about how the simulated instrument behaves.
struct SimOptions
{
    enum class Flood { Off, AfterFirstSample, Immediately };
    // What a flood sends: channel lines C01=..C08= in turn, or the identity line over and over.
    enum class FloodLine { Channels, Identity };

    QString linkPath;
    QByteArray name = "KVD7351";
    QByteArray units;
    quint32 seed = 1;
    bool silent = false;
    bool lowercase = false;
    bool quiet = false;
    bool neverRead = false;
    std::chrono::milliseconds answerDelay{0};
    double brokenPercent = 0.0;
    double garbageBytesPerSecond = 0.0;
    std::optional<std::chrono::milliseconds> unplugAfter;
    std::optional<std::chrono::milliseconds> replugAfter;
    std::optional<std::chrono::milliseconds> linkGoneAfter;
    std::optional<std::chrono::milliseconds> linkBackAfter;
    Flood flood = Flood::Off;
    FloodLine floodLine = FloodLine::Channels;
    std::optional<qint64> floodLines;
    // Readings sent without being asked, at this interval, while the device is open.
    std::optional<std::chrono::milliseconds> pushEvery;
    // Every channel reads the count of its readings (1, 2, 3, ...) instead of a drifting value.
    bool counting = false;
    // Channels that read a value of the command line's instead of drifting: `start` at the first
    // reading, then `stepPerReading` more at each one (a ramp; 0 keeps it steady).
    struct ScriptedValue
    {
        int channel = 0;
        double start = 0.0;
        double stepPerReading = 0.0;
    };
    QList<ScriptedValue> scriptedValues;

    // Handles --help and --version itself (they print and end the process); gives nothing and an
    // error text for an unknown option, a value out of range or options that contradict each other.
    static std::optional<SimOptions> fromCommandLine(const QCoreApplication &app, QString &error);
};
