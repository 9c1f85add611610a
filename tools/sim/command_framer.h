// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Cuts the received bytes into commands the way the instrument's firmware does: a carriage return
// ends a command, line feeds are dropped, empty commands are skipped. The firmware's input buffer is
// small; whatever does not fit is dropped, so line noise without a carriage return cannot grow it.
class CommandFramer
{
public:
    static constexpr qsizetype kMaxCommandLength = 64;

    // The commands completed by these bytes, in order. A partial command waits for the next call.
    QList<QByteArray> feed(QByteArrayView bytes);

private:
    QByteArray m_pending;
};
