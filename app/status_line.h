// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "paint_pacer.h"

#include "acquisition/status_colour.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

class QLabel;

// The status line: the text, the colour and the detail behind it, shown in its label.
// The state changes at once; the label is repainted as PaintPacer allows, so that a chatty
// instrument costs a few paints a second instead of one per line. A person cannot read faster.
class StatusLine : public QObject
{
    Q_OBJECT

public:
    explicit StatusLine(QLabel *label, QObject *parent = nullptr);

    static QColor rgb(StatusColour colour);

    void setText(QStringView text);
    void setColour(StatusColour colour);
    void setDetail(const QString &detail);
    // A note that stays in the tooltip, after the detail, whatever the status does, until it is
    // replaced: a problem the next line must not hide.
    void setStandingNote(const QString &note);

    const QString &text() const { return m_text; }
    std::optional<StatusColour> colour() const { return m_colour; }
    const QString &detail() const { return m_detail; }
    // What the tooltip shows: the detail and the standing note.
    QString toolTip() const;

    // Shows the current state in the label now.
    void flush();

    // The label shows at most this many characters of the text, many times what fits in it: a
    // device sending endless lines cannot make every paint lay out tens of thousands of glyphs,
    // and every text up to that length looks as it always did. text() keeps the whole text.
    static constexpr qsizetype kLongestShownText = 1024;

private:
    QLabel *m_label;
    QString m_text;
    std::optional<StatusColour> m_colour; // none until the first status colour: system colours
    QString m_detail;
    QString m_standingNote;
    PaintPacer m_pacer;
};
