// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "output_indicators.h"

#include "look.h"

#include <QLabel>

namespace {

// Makes one mark hidden, in plain text and centred; the setters below show or hide it and then
// call arrange(), so a mark takes no room until its state needs it.
QLabel *makeMark(const QString &objectName, QWidget *parent)
{
    auto *mark = new QLabel(parent);
    mark->setObjectName(objectName);
    mark->setFont(Look::font(Look::Face::SansSerif, 8.25, true));
    mark->setTextFormat(Qt::PlainText);
    mark->setAlignment(Qt::AlignCenter);
    mark->setMargin(1);
    mark->hide();
    return mark;
}

} // namespace

OutputIndicators::OutputIndicators(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("outputIndicators"));
    setAccessibleName(QStringLiteral("Record and publishing"));
    m_record = makeMark(QStringLiteral("recordMark"), this);
    m_publish = makeMark(QStringLiteral("publishMark"), this);
}

// The text, colour and tooltip are set whatever `failing` is, so only the visibility follows it.
// The accessible description is emptied while the mark is hidden, so a screen reader is given no
// old reason. For example, reason "disk full" gives the tip "Readings are not being recorded: disk
// full. Writing is tried again every 10 s."
void OutputIndicators::setRecordFailure(bool failing, const QString &reason)
{
    m_record->setText(QStringLiteral("NOT RECORDING"));
    Look::paint(m_record, QColor(255, 128, 128), Look::kBlack);
    m_record->setToolTip(QStringLiteral("Readings are not being recorded: %1. Writing is tried again every 10 s.").arg(reason));
    m_record->setAccessibleName(QStringLiteral("Record"));
    m_record->setAccessibleDescription(failing ? m_record->toolTip() : QString());
    m_record->setVisible(failing);
    arrange();
}

void OutputIndicators::setPublishState(PublishState state, const QString &broker, const QString &reason)
{
    QString word;
    QColor colour;
    switch (state) {
    // Off hides the mark and arranges again at once, so a shown record mark moves over to the
    // right edge; the hidden label keeps the texts of its last state.
    case PublishState::Off:
        m_publish->hide();
        arrange();
        return;
    case PublishState::Connecting:
        word = QStringLiteral("connecting");
        colour = QColor(255, 255, 192);
        break;
    case PublishState::Connected:
        word = QStringLiteral("connected");
        colour = QColor(192, 255, 192);
        break;
    case PublishState::Failed:
        word = QStringLiteral("failed");
        colour = QColor(255, 128, 128);
        break;
    }
    // The word shows the state, so that colour is not the only sign of it.
    m_publish->setText(QStringLiteral("MQTT ") + word);
    Look::paint(m_publish, colour, Look::kBlack);
    // Without a broker address that could be read there is nobody to name.
    QString tip = broker.isEmpty() ? QStringLiteral("Publishing: %1").arg(word)
                                   : QStringLiteral("Publishing to %1: %2").arg(broker, word);
    // For example, broker "host:1883", state Failed and reason "refused" give "Publishing to
    // host:1883: failed. refused".
    if (!reason.isEmpty())
        tip += QLatin1String(". ") + reason;
    m_publish->setToolTip(tip);
    m_publish->setAccessibleName(QStringLiteral("Publishing"));
    m_publish->setAccessibleDescription(tip);
    m_publish->show();
    arrange();
}

void OutputIndicators::arrange()
{
    // Right-aligned, side by side, whichever are shown.
    int right = width();
    // The publish mark is placed first, so it holds the right edge, and the record mark sits 4
    // pixels to its left. For example, a width of 300, a publish mark 90 wide and a record mark
    // 110 wide put publish at x 210 and record at x 96. isVisibleTo(this) tests the mark's own
    // shown state, so placing works even while this widget is hidden.
    for (QLabel *mark : {m_publish, m_record}) {
        if (!mark->isVisibleTo(this))
            continue;
        // The label is fitted to its new text before its width is taken.
        mark->adjustSize();
        right -= mark->width();
        mark->move(right, (height() - mark->height()) / 2);
        right -= 4;
    }
}
