// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "alarm_sound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

constexpr int kSampleRate = 48'000;
constexpr double kPitchHz = 880;
constexpr std::chrono::milliseconds kToneLength{400};
constexpr double kVolume = 0.4;

QAudioFormat toneFormat()
{
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Two short beeps in one tone, faded in and out so that they do not click.
QByteArray toneSamples()
{
    // 400 ms at 48000 samples a second gives 19200 samples, or 38400 bytes; the fade is 240
    // samples.
    const int count = int(kSampleRate * kToneLength.count() / 1000);
    const int fade = kSampleRate / 200; // 5 ms
    QByteArray bytes(count * int(sizeof(qint16)), Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        // Samples from 40% to 60% of the tone are silent: two beeps of about 160 ms with about 80
        // ms between them.
        const bool silentGap = i > count * 4 / 10 && i < count * 6 / 10;
        // The distance to the nearest start or end of a beep, so the envelope rises and falls over
        // 240 samples at each of the four edges.
        const int fromEdge = std::min({i, count - 1 - i, std::abs(i - count * 4 / 10), std::abs(i - count * 6 / 10)});
        const double envelope = silentGap ? 0 : std::min(1.0, double(fromEdge) / fade);
        // The peak amplitude is 0.4 of full scale, about 13107.
        const auto sample = qint16(std::lround(
            32767 * kVolume * envelope * std::sin(2 * std::numbers::pi * kPitchHz * i / kSampleRate)));
        std::memcpy(bytes.data() + i * int(sizeof(qint16)), &sample, sizeof sample);
    }
    return bytes;
}

} // namespace

struct AlarmSound::Output
{
    std::unique_ptr<QAudioSink> sink;
    std::unique_ptr<QBuffer> tone;
    QByteArray samples;
};

AlarmSound::AlarmSound(QObject *parent)
    : QObject(parent)
    , m_output(std::make_unique<Output>())
{
}

AlarmSound::~AlarmSound() = default;

bool AlarmSound::deviceAvailable()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

void AlarmSound::play()
{
    Output &output = *m_output;
    // A tone that still plays is neither restarted nor overlapped.
    if (output.sink && output.sink->state() == QAudio::ActiveState)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    // Without a device, or when the device cannot take 16-bit mono at 48 kHz, nothing sounds and
    // nothing is reported.
    if (device.isNull() || !device.isFormatSupported(toneFormat()))
        return;
    if (output.samples.isEmpty())
        output.samples = toneSamples();
    output.sink.reset(); // stops before the buffer it reads from goes
    // The buffer reads the cached samples in place, which is why they live in Output beside it.
    output.tone = std::make_unique<QBuffer>(&output.samples);
    output.tone->open(QIODevice::ReadOnly);
    // A new sink is made for each tone, so the default output as it is at that moment is the one
    // used.
    output.sink = std::make_unique<QAudioSink>(device, toneFormat());
    output.sink->start(output.tone.get());
}
