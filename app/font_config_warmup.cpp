// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "font_config_warmup.h"

#ifdef MONITOR_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

FontConfigWarmup::FontConfigWarmup()
{
#ifdef MONITOR_HAVE_FONTCONFIG
    // fontconfig keeps one configuration per process and builds it thread-safely: whoever asks
    // first reads it, and Qt's later call finds it ready.
    m_thread = std::thread([] { FcInit(); });
#endif
}

FontConfigWarmup::~FontConfigWarmup()
{
    wait();
}

void FontConfigWarmup::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
