// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_setups.h"

#include "settings/settings_file.h"
#include "settings/settings_record.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

// One folder's settings: the sample time and application name that the constructor writes into its
// settings file.
struct Setup
{
    qint16 sampleTime;
    const char *applicationName; // nullptr: no settings file at all
};

// The index of each entry is also its folder's name under the temporary root, so the first byte of
// an input reaches these through folder() as 0 to 4.
constexpr std::array<Setup, 5> kSetups = {{
    {0, nullptr},
    {10, "KVD7351"},
    {0, "C01=5"},
    {32000, "KVD7351"},
    {-5, "KVD7351"},
}};

} // namespace

MonitorSetups::MonitorSetups()
{
    // Every setup gets a folder, even the one without a settings file, because each folder needs
    // the companion file below.
    for (std::size_t n = 0; n < kSetups.size(); ++n) {
        const QString folder = m_root.filePath(QString::number(n));
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
            std::abort();
        }
        // The window's record would grow with every input and cost a write each: off.
        QFile companion(QDir(folder).filePath(QLatin1String(kBaseName) + QLatin1String(".conf")));
        // write() returns the number of bytes written, or -1, so a short or failed write aborts as
        // well as a failed open.
        if (!companion.open(QIODevice::WriteOnly) || companion.write("[record]\nenabled=false\n") <= 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(companion.fileName()));
            std::abort();
        }
        // This setup leaves only the companion file, so the monitor finds no settings file.
        if (kSetups[n].applicationName == nullptr)
            continue;
        // Only these two fields are set; the rest keep the record's defaults.
        SettingsRecord record;
        record.sampleTime = kSetups[n].sampleTime;
        record.applicationName = kSetups[n].applicationName;
        if (const QString failure = writeSettingsFile(settingsFilePath(folder, QLatin1String(kBaseName)), record);
            !failure.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(failure));
            std::abort();
        }
    }
}

QString MonitorSetups::folder(std::uint8_t choice) const
{
    // Byte 7 gives folder "2". Of the 256 byte values, 52 reach folder "0" and 51 reach each of
    // the others.
    return m_root.filePath(QString::number(choice % kSetups.size()));
}
