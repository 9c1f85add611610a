// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QAccessibleWidget>

class QLabel;

// The status line as assistive technology sees it: a status bar (so that "read the status bar"
// commands of screen readers find it) whose name is the text shown, and whose description says
// in words what its colour says, with the detail behind it.
class StatusLineAccessible : public QAccessibleWidget
{
public:
    explicit StatusLineAccessible(QLabel *label);

    QString text(QAccessible::Text type) const override;

    // Makes the label known as the status line to assistive technology, also when an interface
    // was made for it before (widgets are described as they are built).
    static void adopt(QLabel *label);
};
