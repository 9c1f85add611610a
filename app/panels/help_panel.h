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

    QPlainTextEdit *helpText() const { return m_helpText; }
    QPushButton *closeButton() const { return m_closeButton; }

Q_SIGNALS:
    // Close, or Esc.
    void closeClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPlainTextEdit *m_helpText;
    QPushButton *m_closeButton;
};
