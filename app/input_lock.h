// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QObject>

class QWidget;

// Blocks clicks and typing for one window while it is locked, without disabling its widgets: a
// disabled widget is drawn greyed out, and the values must stay readable while a sample is taken.
// Timers, the serial port and painting go on, and the window can still be closed.
class InputLock : public QObject
{
    Q_OBJECT

public:
    explicit InputLock(QWidget *window);

    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    bool m_locked = false;
};
