// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "device/channels.h"

#include <QByteArray>

#include <array>

// The monitor's whole configuration. Texts are kept as the bytes of the settings file, which is in
// an 8-bit character set; they are compared with what the instrument sends byte for byte.
struct SettingsRecord
{
    static constexpr qint16 kDefaultPortNumber = 1;
    static constexpr qint16 kDefaultSampleTime = 0;
    static constexpr const char *kDefaultBaudRate = "9600";
    static constexpr const char *kDefaultDevicePassword = "-";
    static constexpr const char *kDefaultApplicationName = "KVD7351";

    qint16 portNumber = kDefaultPortNumber;           // the settings panel's "COM"
    QByteArray baudRate = kDefaultBaudRate;           // "Baud"
    QByteArray devicePassword = kDefaultDevicePassword; // "DevPas": kept and saved, used for nothing else
    // "STime": seconds between sample requests, plus the ticks the answers may take; 0 asks for one
    // reading each time the instrument identifies itself.
    qint16 sampleTime = kDefaultSampleTime;
    QByteArray applicationName = kDefaultApplicationName; // "ucApp": what the instrument answers "I?" with
    std::array<QByteArray, Channels::kCount> labels = defaultLabels(); // index 0 is channel 1

    // The label of channel 1 to 8.
    const QByteArray &label(int channel) const { return labels[std::size_t(channel - 1)]; }
    QByteArray &label(int channel) { return labels[std::size_t(channel - 1)]; }

    // "MyLabel1" to "MyLabel8".
    static QByteArray defaultLabel(int channel) { return "MyLabel" + QByteArray::number(channel); }
    static std::array<QByteArray, Channels::kCount> defaultLabels()
    {
        std::array<QByteArray, Channels::kCount> defaults;
        for (int n = 1; n <= Channels::kCount; ++n)
            defaults[std::size_t(n - 1)] = defaultLabel(n);
        return defaults;
    }

    friend bool operator==(const SettingsRecord &, const SettingsRecord &) = default;
};
