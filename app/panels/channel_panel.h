#pragma once

#include "app/paint_pacer.h"

#include <QGroupBox>
#include <QString>

#include <array>

class QLabel;
class QPushButton;
struct SettingsRecord;

// The channel display: a captioned frame per channel with its value, the user's label and a RESET
// button. Channels 1 to 4 stand side by side in Frame4; channels 5 to 8 exist and are kept up to
// date but are never shown.
class ChannelPanel : public QGroupBox
{
    Q_OBJECT

public:
    static constexpr int kChannelCount = 8;
    static constexpr int kVisibleChannels = 4;

    explicit ChannelPanel(QWidget *parent = nullptr);

    // The value a display shows at once; the display itself is repainted as PaintPacer allows.
    void setValueText(int channel, QStringView text);
    const QString &valueText(int channel) const { return m_valueText[index(channel)]; }
    // Shows the latest values in the displays now.
    void flush();

    void showSettings(const SettingsRecord &record);

    // The controls of channel 1 to 8.
    QGroupBox *frmMV(int channel) const { return m_frmMV[index(channel)]; }
    QLabel *disMV(int channel) const { return m_disMV[index(channel)]; }
    QLabel *lbl1MV(int channel) const { return m_lbl1MV[index(channel)]; }
    QPushButton *cmdReset(int channel) const { return m_cmdReset[index(channel)]; }

Q_SIGNALS:
    void resetClicked(int channel);

private:
    static std::size_t index(int channel) { return std::size_t(channel - 1); }

    std::array<QGroupBox *, kChannelCount> m_frmMV{};
    std::array<QLabel *, kChannelCount> m_disMV{};
    std::array<QLabel *, kChannelCount> m_lbl1MV{};
    std::array<QPushButton *, kChannelCount> m_cmdReset{};
    std::array<QString, kChannelCount> m_valueText;
    PaintPacer m_pacer;
};
