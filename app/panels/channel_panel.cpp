#include "channel_panel.h"

#include "app/control_name.h"
#include "app/look.h"
#include "app/twips.h"
#include "settings/settings_record.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kFrameLeft[] = {210, 2415, 4620, 6825};
static_assert(std::size(kFrameLeft) == Channels::kShownCount);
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
    setObjectName(QStringLiteral("channelPanel"));
    // The font first: a title is measured as it is set, and measuring it in the default font would
    // load a face that nothing shows.
    setFont(Look::font(Look::Face::SansSerif, 8.25, true));
    setTitle(QStringLiteral("Vx:"));
    Look::paint(this, Look::kBlack, Look::kLightGrey);

    for (int n = 1; n <= Channels::kCount; ++n) {
        const int column = (n - 1) % Channels::kShownCount;

        auto *frame = new QGroupBox(this);
        frame->setObjectName(controlName("channelFrame", n));
        frame->setGeometry(twipsRect(kFrameLeft[column], kFrameTop, kFrameSize, kFrameSize));
        frame->setFont(Look::font(Look::Face::SansSerif, 8.25, true));
        frame->setTitle(QLatin1String("K0") + QString::number(n) + QLatin1Char(':'));
        Look::paint(frame, Look::kBlack, Look::kLightYellow);
        frame->setVisible(Channels::isShown(n));

        auto *value = new QLabel(QStringLiteral("-"), frame);
        value->setObjectName(controlName("valueDisplay", n));
        value->setGeometry(twipsRect(105, 315, 1800, 540));
        value->setFrameShape(QFrame::Box);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextFormat(Qt::PlainText);
        value->setFont(valueFont());
        Look::paint(value, Look::kBlack, Look::channelColour(n));

        auto *label = new QLabel(frame);
        label->setObjectName(controlName("labelDisplay", n));
        label->setGeometry(twipsRect(105, 945, 1800, 225));
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText); // the user's label as typed, never markup
        label->setFont(Look::font(Look::Face::SansSerif, 8.25, true));
        Look::paint(label, Look::kLightGrey, Look::kBlack);

        auto *reset = new QPushButton(QStringLiteral("RESET"), frame);
        reset->setObjectName(controlName("resetButton", n));
        reset->setGeometry(twipsRect(105, 1470, 1800, 435));
        Look::plainButton(reset);
        QFont resetFont = reset->font();
        resetFont.setBold(true);
        reset->setFont(resetFont);
        connect(reset, &QPushButton::clicked, this, [this, n] { Q_EMIT resetClicked(n); });

        m_frames[index(n)] = frame;
        m_valueDisplays[index(n)] = value;
        m_labelDisplays[index(n)] = label;
        m_resetButtons[index(n)] = reset;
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
    for (int n = 1; n <= Channels::kCount; ++n) {
        if (valueDisplay(n)->text() != valueText(n))
            showFitted(valueDisplay(n), valueText(n));
    }
}

void ChannelPanel::showSettings(const SettingsRecord &record)
{
    for (int n = 1; n <= Channels::kCount; ++n)
        labelDisplay(n)->setText(QString::fromLatin1(record.label(n)));
}
