// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "trend_channel.h"

#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;

// The controls of one channel of the trend: whether it is drawn, and whether its value axis
// follows the data or keeps a range the user typed. It only shows state and passes on changes;
// the window decides.
class TrendChannelControls : public QWidget
{
    Q_OBJECT

public:
    explicit TrendChannelControls(const TrendChannel &channel, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setShown(bool shown);
    void setAutoRange(bool automatic);
    void setFixedRange(double lower, double upper);

    bool isShown() const;
    bool isAutoRange() const;
    double lower() const;
    double upper() const;

    QCheckBox *shownBox() const { return m_shown; }
    QCheckBox *autoRangeBox() const { return m_autoRange; }
    QDoubleSpinBox *lowerBox() const { return m_lower; }
    QDoubleSpinBox *upperBox() const { return m_upper; }

Q_SIGNALS:
    void shownChanged(bool shown);
    void autoRangeChanged(bool automatic);
    void fixedRangeChanged(double lower, double upper);

private:
    void nameControls(const QString &label);

    QCheckBox *m_shown;
    QCheckBox *m_autoRange;
    QDoubleSpinBox *m_lower;
    QDoubleSpinBox *m_upper;
};
