// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QObject>

#include <memory>

// A short tone on the default sound output when an alarm rises. Without a sound device there is
// no tone and nothing is reported: the sound is an addition to the notice, never a condition.
class AlarmSound : public QObject
{
    Q_OBJECT

public:
    explicit AlarmSound(QObject *parent = nullptr);
    ~AlarmSound() override;

    // Whether the system has a sound output now (one may be plugged in or removed at any time).
    static bool deviceAvailable();
    // Plays the tone, unless there is no device or it still plays.
    void play();

private:
    struct Output; // the platform's way to sound the tone
    std::unique_ptr<Output> m_output;
};
