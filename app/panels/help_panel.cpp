#include "help_panel.h"

#include "app/look.h"
#include "app/twips.h"

#include <QApplication>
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
    setObjectName(QStringLiteral("frmHelp"));
    setFont(Look::font(Look::Face::SansSerif, 8.25, true)); // before the title, as in ChannelPanel
    setTitle(QStringLiteral("Help:"));
    Look::paint(this, QApplication::palette().color(QPalette::Highlight), Look::kWhite);

    m_text1 = new QPlainTextEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setGeometry(twipsRect(105, 210, 7380, 2220));
    m_text1->setFont(Look::font(Look::Face::SansSerif, 8.25));
    m_text1->setReadOnly(true);
    // The text box shows lines; the CR LF pairs are how the text is kept.
    m_text1->setPlainText(QString(kHelpText).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    Look::paint(m_text1, Look::kWhite, Look::kBlack);

    m_cmdCloseHelp = new QPushButton(QStringLiteral("Close"), this);
    m_cmdCloseHelp->setObjectName(QStringLiteral("cmdCloseHelp"));
    m_cmdCloseHelp->setGeometry(twipsRect(6195, 2730, 1275, 360));
    m_cmdCloseHelp->setFont(Look::font(Look::Face::SansSerif, 9.75));
    Look::paint(m_cmdCloseHelp, Look::kInactiveTitle, Look::kBlack);
    connect(m_cmdCloseHelp, &QPushButton::clicked, this, &HelpPanel::closeClicked);
}
