// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "help_panel.h"

#include "app/look.h"
#include "app/twips.h"

#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

const QString HelpPanel::kHelpText = QStringLiteral(
    "- Set the COM port number\r\n"
    "- Set Baud rate (9600).\r\n"
    "- Set DevPass-password (not used in this application). \r\n"
    "- Set Sample time (0 or max 32000sec.)\r\n"
    "- Set proper ucApp name\r\n"
    "- Add users labels \r\n"
    "- More devices can be connected to different ports and copy the exe version  under a different name \r\n"
    "and use the various COM ports\r\n");

HelpPanel::HelpPanel(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("helpPanel"));
    setFont(Look::font(Look::Face::SansSerif, 8.25, true)); // before the title, as in ChannelPanel
    setTitle(QStringLiteral("Help:"));
    Look::paint(this, QApplication::palette().color(QPalette::Highlight), Look::kWhite);

    m_helpText = new QPlainTextEdit(this);
    m_helpText->setObjectName(QStringLiteral("helpText"));
    m_helpText->setGeometry(twipsRect(105, 210, 7380, 2220));
    m_helpText->setFont(Look::font(Look::Face::SansSerif, 8.25));
    m_helpText->setReadOnly(true);
    // The text box shows lines; the CR LF pairs are how the text is kept.
    m_helpText->setPlainText(QString(kHelpText).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    Look::paint(m_helpText, Look::kWhite, Look::kBlack);
    m_helpText->setAccessibleName(QStringLiteral("Setup steps"));
    // Tab leaves the text for Close instead of being typed into it.
    m_helpText->setTabChangesFocus(true);

    m_closeButton = new QPushButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry(twipsRect(6195, 2730, 1275, 360));
    m_closeButton->setFont(Look::font(Look::Face::SansSerif, 9.75));
    Look::paint(m_closeButton, Look::kInactiveTitle, Look::kBlack);
    m_closeButton->setAccessibleDescription(QStringLiteral("Closes the help; Esc does the same"));
    m_closeButton->setAutoDefault(true); // Enter presses it as Space does
    connect(m_closeButton, &QPushButton::clicked, this, &HelpPanel::closeClicked);

    // In the free space below the steps, beside Close.
    m_place = new QLabel(this);
    m_place->setObjectName(QStringLiteral("placeLabel"));
    m_place->setGeometry(twipsRect(105, 2520, 5985, 960));
    m_place->setFont(Look::font(Look::Face::SansSerif, 8.25));
    m_place->setTextFormat(Qt::PlainText);
    m_place->setWordWrap(true);
    m_place->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_place->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Look::paint(m_place, QColor(), Look::kWhite);
}

void HelpPanel::showPlace(const QString &place)
{
    m_place->setText(place);
}

void HelpPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeClicked();
        return;
    }
    QGroupBox::keyPressEvent(event);
}
