// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <thread>

// Reads the system's font configuration on a thread of its own while the application connects to
// the display. The window's first words need it, and on Linux reading it (fontconfig parses its
// XML files and maps its caches) is the largest single cost of start-up, which would otherwise
// follow the connection instead of overlapping it. Where fonts are not configured through
// fontconfig this does nothing.
class FontConfigWarmup
{
public:
    FontConfigWarmup();
    ~FontConfigWarmup();

    FontConfigWarmup(const FontConfigWarmup &) = delete;
    FontConfigWarmup &operator=(const FontConfigWarmup &) = delete;

    // Returns once the configuration is read; call it before the first font is used.
    void wait();

private:
    std::thread m_thread;
};
