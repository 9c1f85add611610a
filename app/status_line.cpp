// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "status_line.h"

#include "status_line_accessible.h"

#include <QLabel>

namespace {

// What the colour says, for those who cannot see it.
QString meaning(StatusColour colour)
{
    switch (colour) {
    case StatusColour::Wait:
        return QStringLiteral("Waiting");
    case StatusColour::Alarm:
        return QStringLiteral("Alarm");
    case StatusColour::Found:
        return QStringLiteral("Instrument found");
    case StatusColour::Sampling:
        return QStringLiteral("Sampling, input locked");
    case StatusColour::Ready:
        return QStringLiteral("Sampling done");
    }
    return {};
}

} // namespace

StatusLine::StatusLine(QLabel *label, QObject *parent)
    : QObject(parent)
    , m_label(label)
{
    connect(&m_pacer, &PaintPacer::due, this, &StatusLine::flush);
    // The text carries whatever the device sent: a line that looks like markup is shown as it
    // came, and is never handed to the rich text engine.
    m_label->setTextFormat(Qt::PlainText);
    m_text = m_label->text();
    StatusLineAccessible::adopt(m_label);
}

QColor StatusLine::rgb(StatusColour colour)
{
    switch (colour) {
    case StatusColour::Wait:
        return {255, 255, 192};
    case StatusColour::Alarm:
        return {255, 128, 128};
    case StatusColour::Found:
        return {0, 192, 0};
    case StatusColour::Sampling:
        return {255, 192, 192};
    case StatusColour::Ready:
        return {192, 255, 192};
    }
    return {};
}

void StatusLine::setText(QStringView text)
{
    // Overwrites in place: the buffer keeps its capacity from line to line.
    m_text.resize(0);
    m_text.append(text);
    m_pacer.changed();
}

void StatusLine::setColour(StatusColour colour)
{
    m_colour = colour;
    if (colour != StatusColour::Alarm)
        m_detail.clear();
    m_pacer.changed();
}

void StatusLine::setDetail(const QString &detail)
{
    m_detail = detail;
    m_pacer.changed();
}

void StatusLine::setStandingNote(const QString &note)
{
    m_standingNote = note;
    m_pacer.changed();
}

QString StatusLine::toolTip() const
{
    if (m_standingNote.isEmpty())
        return m_detail;
    if (m_detail.isEmpty())
        return m_standingNote;
    return m_detail + QLatin1String("\n\n") + m_standingNote;
}

void StatusLine::flush()
{
    m_pacer.painted();
    const QStringView shown = QStringView(m_text).left(kLongestShownText);
    if (m_label->text() != shown)
        m_label->setText(shown.toString());
    if (m_colour) {
        const QColor background = rgb(*m_colour);
        if (m_label->palette().color(QPalette::Window) != background || !m_label->autoFillBackground()) {
            QPalette palette = m_label->palette();
            palette.setColor(QPalette::Window, background);
            palette.setColor(QPalette::WindowText, Qt::black);
            m_label->setPalette(palette);
            m_label->setAutoFillBackground(true);
        }
    }
    const QString tip = toolTip();
    if (m_label->toolTip() != tip)
        m_label->setToolTip(tip);
    // Assistive technology hears of the text (the label's accessible name) and of this with the
    // paint, a few times a second at most however fast the lines come.
    QString description = m_colour ? meaning(*m_colour) : QString();
    if (!tip.isEmpty())
        description += (description.isEmpty() ? QString() : QStringLiteral(". ")) + tip;
    if (m_label->accessibleDescription() != description)
        m_label->setAccessibleDescription(description);
}
