// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "alarm_sound.h"

#include <windows.h>

// Windows sounds the tone the user chose for warnings in the sound settings, which is also what
// a user there expects to hear. MessageBeep returns at once; the tone plays on its own.
struct AlarmSound::Output
{
};

AlarmSound::AlarmSound(QObject *parent)
    : QObject(parent)
{
}

AlarmSound::~AlarmSound() = default;

bool AlarmSound::deviceAvailable()
{
    return ::waveOutGetNumDevs() > 0;
}

void AlarmSound::play()
{
    if (deviceAvailable())
        ::MessageBeep(MB_ICONWARNING);
}
