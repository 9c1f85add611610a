// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QGroupBox>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The help panel: the setup steps and a Close button.
class HelpPanel : public QGroupBox
{
    Q_OBJECT

public:
    // Eight lines, each ended by CR LF.
    static const QString kHelpText;

    explicit HelpPanel(QWidget *parent = nullptr);

    // Where this copy keeps its settings and records, below the steps.
    void showPlace(const QString &place);

    QPlainTextEdit *helpText() const { return m_helpText; }
    QLabel *placeLabel() const { return m_place; }
    QPushButton *closeButton() const { return m_closeButton; }

Q_SIGNALS:
    // Close, or Esc.
    void closeClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPlainTextEdit *m_helpText;
    QPushButton *m_closeButton;
    QLabel *m_place;
};
