// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "trend_channel_controls.h"

#include "app/look.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>

#include <limits>

namespace {

// Builds one end of a channel's fixed value range. Its range runs from minus to plus the largest
// float, three decimals. It starts disabled because the automatic range starts checked, and the
// toggle handler below enables it only while the range is fixed.
QDoubleSpinBox *rangeBox(QWidget *parent, double value)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(-std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    box->setDecimals(3);
    box->setValue(value);
    box->setEnabled(false);
    box->setKeyboardTracking(false); // the axis changes when the typing is done, not per digit
    return box;
}

} // namespace

TrendChannelControls::TrendChannelControls(const TrendChannel &channel, QWidget *parent)
    : QWidget(parent)
    , m_shown(new QCheckBox(this))
    , m_autoRange(new QCheckBox(tr("Auto Y"), this))
    , m_lower(rangeBox(this, 0.0))
    , m_upper(rangeBox(this, 100.0))
{
    // Both boxes start checked, so a new channel is drawn and follows its data, which matches the
    // disabled range boxes made by rangeBox.
    m_shown->setChecked(true);
    m_autoRange->setChecked(true);
    // The channel's colour on the window's dark background, as on the main window's display.
    Look::paint(m_shown, Look::kBlack, channel.colour);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shown, 1);
    layout->addWidget(m_autoRange);
    layout->addWidget(new QLabel(tr("from"), this));
    layout->addWidget(m_lower);
    layout->addWidget(new QLabel(tr("to"), this));
    layout->addWidget(m_upper);
    setLabel(channel.label);

    connect(m_shown, &QCheckBox::toggled, this, &TrendChannelControls::shownChanged);
    // The range boxes can be edited only while the range is fixed; the signal goes out after their
    // state has changed.
    connect(m_autoRange, &QCheckBox::toggled, this, [this](bool automatic) {
        m_lower->setEnabled(!automatic);
        m_upper->setEnabled(!automatic);
        Q_EMIT autoRangeChanged(automatic);
    });
    // An edit of either box sends both ends together. The window's setFixedRange rejects a pair
    // where lower is not below upper, so a half-finished edit does not change the axis.
    const auto rangeEdited = [this] { Q_EMIT fixedRangeChanged(m_lower->value(), m_upper->value()); };
    connect(m_lower, &QDoubleSpinBox::valueChanged, this, rangeEdited);
    connect(m_upper, &QDoubleSpinBox::valueChanged, this, rangeEdited);
}

void TrendChannelControls::setLabel(const QString &label)
{
    m_shown->setText(label);
    // The accessible names follow the label too, so a screen reader names the controls by the
    // channel's current label after a rename.
    nameControls(label);
}

void TrendChannelControls::nameControls(const QString &label)
{
    setAccessibleName(label);
    m_shown->setAccessibleName(tr("Show %1").arg(label));
    m_autoRange->setAccessibleName(tr("Automatic Y range of %1").arg(label));
    m_lower->setAccessibleName(tr("Y axis minimum of %1").arg(label));
    m_upper->setAccessibleName(tr("Y axis maximum of %1").arg(label));
}

void TrendChannelControls::setShown(bool shown)
{
    // QCheckBox only emits toggled when the state changes, so a call echoing the window's own
    // change ends there instead of going round again.
    m_shown->setChecked(shown);
}

void TrendChannelControls::setAutoRange(bool automatic)
{
    m_autoRange->setChecked(automatic);
}

void TrendChannelControls::setFixedRange(double lower, double upper)
{
    // The window sets both ends at once from code. Without the blockers each setValue would emit
    // fixedRangeChanged back into the window, the first one with a pair where only one end was
    // new.
    const QSignalBlocker lowerBlocker(m_lower);
    const QSignalBlocker upperBlocker(m_upper);
    m_lower->setValue(lower);
    m_upper->setValue(upper);
}

bool TrendChannelControls::isShown() const
{
    return m_shown->isChecked();
}

bool TrendChannelControls::isAutoRange() const
{
    return m_autoRange->isChecked();
}

double TrendChannelControls::lower() const
{
    return m_lower->value();
}

double TrendChannelControls::upper() const
{
    return m_upper->value();
}
