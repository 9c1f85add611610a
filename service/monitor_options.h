// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "publish/publish_settings.h"

#include <QString>

// What the companion file "<name>.conf" holds beyond the three lines of the settings file: whether
// readings are recorded, and where they are published. Like the settings file, it is written only
// when the user saves; without it the defaults apply.
struct MonitorOptions
{
    bool recordReadings = true;
    PublishSettings publish;

    // The options in the file at `path`; the defaults where it has none.
    static MonitorOptions read(const QString &path);
    // Writes every option to the file at `path`, keeping the keys this version does not know.
    // Empty on success, else the reason.
    QString write(const QString &path) const;

    friend bool operator==(const MonitorOptions &, const MonitorOptions &) = default;
};
