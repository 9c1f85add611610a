#pragma once

#include "app/paint_pacer.h"
#include "device/channels.h"

#include <QGroupBox>
#include <QString>

#include <array>

class QLabel;
class QPushButton;
struct SettingsRecord;

// The channel display: a captioned frame per channel ("K01:" to "K08:") with its value, the user's
// label and a RESET button. The shown channels stand side by side; the others exist and are kept
// up to date but are never shown.
class ChannelPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit ChannelPanel(QWidget *parent = nullptr);

    // The value a display shows at once; the display itself is repainted as PaintPacer allows.
    void setValueText(int channel, QStringView text);
    const QString &valueText(int channel) const { return m_valueText[index(channel)]; }
    // Shows the latest values in the displays now.
    void flush();

    // The labels of the settings just loaded.
    void showSettings(const SettingsRecord &record);

    // The controls of channel 1 to 8.
    QGroupBox *channelFrame(int channel) const { return m_frames[index(channel)]; }
    QLabel *valueDisplay(int channel) const { return m_valueDisplays[index(channel)]; }
    QLabel *labelDisplay(int channel) const { return m_labelDisplays[index(channel)]; }
    QPushButton *resetButton(int channel) const { return m_resetButtons[index(channel)]; }

Q_SIGNALS:
    void resetClicked(int channel);

private:
    static std::size_t index(int channel) { return std::size_t(channel - 1); }

    std::array<QGroupBox *, Channels::kCount> m_frames{};
    std::array<QLabel *, Channels::kCount> m_valueDisplays{};
    std::array<QLabel *, Channels::kCount> m_labelDisplays{};
    std::array<QPushButton *, Channels::kCount> m_resetButtons{};
    std::array<QString, Channels::kCount> m_valueText;
    PaintPacer m_pacer;
};
