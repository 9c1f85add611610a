#include "channel_panel.h"

#include "app/control_name.h"
#include "app/look.h"
#include "app/twips.h"
#include "settings/settings_record.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

namespace {

const QColor kValueColours[] = {
    {255, 0, 0},   // channels 1 and 5: red
    {0, 255, 255}, // 2 and 6: cyan
    {255, 255, 0}, // 3 and 7: yellow
    {0, 255, 0},   // 4 and 8: green
};
constexpr int kFrameLeft[] = {210, 2415, 4620, 6825};
constexpr int kFrameTop = 315;
constexpr int kFrameSize = 2010;

const QFont &valueFont()
{
    static const QFont font = Look::font(Look::Face::Arial, 20.25);
    return font;
}

// Shows a value whole: a text wider than its display gets a smaller face instead of losing its
// front digits (and its sign) to the right alignment.
void showFitted(QLabel *display, const QString &text)
{
    QFont font = valueFont();
    const qreal room = display->contentsRect().width() - 2 * display->margin() - 4;
    const qreal width = QFontMetricsF(font).horizontalAdvance(text);
    if (width > room)
        font.setPointSizeF(font.pointSizeF() * room / width);
    if (display->font() != font)
        display->setFont(font);
    display->setText(text);
}

} // namespace

ChannelPanel::ChannelPanel(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("Frame4"));
    // The font first: a title is measured as it is set, and measuring it in the default font would
    // load a face that nothing shows.
    setFont(Look::font(Look::Face::SansSerif, 8.25, true));
    setTitle(QStringLiteral("Vx:"));
    Look::paint(this, Look::kBlack, Look::kLightGrey);

    for (int n = 1; n <= kChannelCount; ++n) {
        const int column = (n - 1) % kVisibleChannels;

        auto *frame = new QGroupBox(QStringLiteral("frmMV"), this);
        frame->setObjectName(controlName("frmMV", n));
        frame->setGeometry(twipsRect(kFrameLeft[column], kFrameTop, kFrameSize, kFrameSize));
        frame->setFont(Look::font(Look::Face::SansSerif, 8.25, true));
        Look::paint(frame, Look::kBlack, Look::kLightYellow);
        frame->setVisible(n <= kVisibleChannels);

        auto *value = new QLabel(QStringLiteral("-"), frame);
        value->setObjectName(controlName("disMV", n));
        value->setGeometry(twipsRect(105, 315, 1800, 540));
        value->setFrameShape(QFrame::Box);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextFormat(Qt::PlainText);
        value->setFont(valueFont());
        Look::paint(value, Look::kBlack, kValueColours[column]);

        auto *label = new QLabel(QStringLiteral("lbl1MV"), frame);
        label->setObjectName(controlName("lbl1MV", n));
        label->setGeometry(twipsRect(105, 945, 1800, 225));
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText); // the user's label as typed, never markup
        label->setFont(Look::font(Look::Face::SansSerif, 8.25, true));
        Look::paint(label, Look::kLightGrey, Look::kBlack);

        auto *reset = new QPushButton(QStringLiteral("RESET"), frame);
        reset->setObjectName(controlName("cmdReset", n));
        reset->setGeometry(twipsRect(105, 1470, 1800, 435));
        Look::plainButton(reset);
        QFont resetFont = reset->font();
        resetFont.setBold(true);
        reset->setFont(resetFont);
        connect(reset, &QPushButton::clicked, this, [this, n] { Q_EMIT resetClicked(n); });

        m_frmMV[index(n)] = frame;
        m_disMV[index(n)] = value;
        m_lbl1MV[index(n)] = label;
        m_cmdReset[index(n)] = reset;
        m_valueText[index(n)] = value->text();
    }

    connect(&m_pacer, &PaintPacer::due, this, &ChannelPanel::flush);
}

void ChannelPanel::setValueText(int channel, QStringView text)
{
    QString &shown = m_valueText[index(channel)];
    shown.resize(0); // keeps the capacity: no allocation per value
    shown.append(text);
    m_pacer.changed();
}

void ChannelPanel::flush()
{
    m_pacer.painted();
    for (int n = 1; n <= kChannelCount; ++n) {
        if (disMV(n)->text() != valueText(n))
            showFitted(disMV(n), valueText(n));
    }
}

void ChannelPanel::showSettings(const SettingsRecord &record)
{
    for (int n = 1; n <= kChannelCount; ++n) {
        frmMV(n)->setTitle(QLatin1String("K0") + QString::number(n) + QLatin1Char(':'));
        lbl1MV(n)->setText(QString::fromLatin1(record.label(n)));
    }
}
