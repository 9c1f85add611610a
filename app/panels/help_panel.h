#pragma once

#include <QGroupBox>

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

    QPlainTextEdit *text1() const { return m_text1; }
    QPushButton *cmdCloseHelp() const { return m_cmdCloseHelp; }

Q_SIGNALS:
    void closeClicked();

private:
    QPlainTextEdit *m_text1;
    QPushButton *m_cmdCloseHelp;
};
