// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

// Paces the repaints of a display whose state can change thousands of times a second: a change
// after a quiet spell is painted on the next frame, but while changes keep coming the display is
// painted at most every kBusyInterval, a handful of times a second. Nobody reads faster, and a
// paint costs far more than the change behind it. The state itself changes at once; only the
// paint waits.
class PaintPacer : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFrame{16};
    static constexpr std::chrono::milliseconds kBusyInterval{200};

    explicit PaintPacer(QObject *parent = nullptr);

    // The state changed: a paint becomes due, unless one is due already. Called for every line
    // of a flood, so the common case is one test.
    void changed()
    {
        if (!m_due)
            schedule();
    }
    // The display was painted (on time or because someone asked for it now).
    void painted();

    // How long a change waits for its paint when the last paint was `sinceLastPaint` ago, or when
    // there was none.
    static std::chrono::milliseconds delay(std::optional<std::chrono::milliseconds> sinceLastPaint);

Q_SIGNALS:
    void due();

private:
    void schedule();

    QTimer m_timer;
    QElapsedTimer m_sinceLastPaint;
    bool m_due = false;
};
