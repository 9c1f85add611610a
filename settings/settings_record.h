#pragma once

#include <QByteArray>

#include <array>

// The monitor's whole configuration. Texts are kept as the bytes of the settings file, which is in
// an 8-bit character set; they are compared with what the instrument sends byte for byte.
struct SettingsRecord
{
    static constexpr int kChannelCount = 8;
    static constexpr qint16 kDefaultComPort = 1;
    static constexpr qint16 kDefaultSTime = 0;
    static constexpr const char *kDefaultBaud = "9600";
    static constexpr const char *kDefaultDevPass = "-";
    static constexpr const char *kDefaultUcApp = "KVD7351";

    qint16 ComPort = kDefaultComPort; // serial port number
    QByteArray Baud = kDefaultBaud;   // baud rate, the front of the port's settings string
    QByteArray DevPass = kDefaultDevPass; // device password: kept and saved, used for nothing else
    qint16 STime = kDefaultSTime;     // seconds between sample requests; 0: one after each identification
    QByteArray ucApp = kDefaultUcApp; // the application name the instrument identifies itself with
    std::array<QByteArray, kChannelCount> UserLabel = defaultLabels(); // index 0 is channel 1

    // The label of channel 1 to 8.
    const QByteArray &label(int channel) const { return UserLabel[std::size_t(channel - 1)]; }

    static std::array<QByteArray, kChannelCount> defaultLabels()
    {
        std::array<QByteArray, kChannelCount> labels;
        for (int n = 1; n <= kChannelCount; ++n)
            labels[std::size_t(n - 1)] = "MyLabel" + QByteArray::number(n);
        return labels;
    }

    friend bool operator==(const SettingsRecord &, const SettingsRecord &) = default;
};
