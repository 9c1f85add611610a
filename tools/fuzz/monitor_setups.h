// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdint>

// Executable folders whose settings files put the monitor into different states before the
// received bytes arrive: no file, sampling running, an application name that is itself a channel
// line, a sample time near the 16-bit limit, a negative one. The first byte of an input picks one.
class MonitorSetups
{
public:
    static constexpr const char *kBaseName = "fuzzmon";

    MonitorSetups();

    // The folder for an input's first byte.
    QString folder(std::uint8_t choice) const;

private:
    QTemporaryDir m_root;
};
