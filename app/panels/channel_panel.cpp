// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "channel_panel.h"

#include "alarm/alarm_texts.h"
#include "app/control_name.h"
#include "app/look.h"
#include "app/twips.h"
#include "settings/settings_record.h"

#include <algorithm>

#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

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

// A stale value keeps its colour, at a fraction of its strength: still legible, plainly not current.
QColor dimmed(const QColor &colour)
{
    constexpr int kPercent = 45;
    return QColor(colour.red() * kPercent / 100, colour.green() * kPercent / 100, colour.blue() * kPercent / 100);
}

// "3 min 12 s", "2 h 5 min", "4 days 3 h".
QString ageText(qint64 milliseconds)
{
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    if (seconds < 86400)
        return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
    return QStringLiteral("%1 days %2 h").arg(seconds / 86400).arg(seconds % 86400 / 3600);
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
        // Named by its own caption: a box inside a box would otherwise take the outer one's.
        frame->setAccessibleName(frame->title());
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
        value->installEventFilter(this);

        auto *label = new QLabel(frame);
        label->setObjectName(controlName("labelDisplay", n));
        label->setGeometry(twipsRect(105, 945, 1800, 225));
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText); // the user's label as typed, never markup
        label->setFont(Look::font(Look::Face::SansSerif, 8.25, true));
        Look::paint(label, Look::kLightGrey, Look::kBlack);
        label->installEventFilter(this);

        auto *reset = new QPushButton(QStringLiteral("RESET"), frame);
        reset->setObjectName(controlName("resetButton", n));
        reset->setGeometry(twipsRect(105, 1470, 1800, 435));
        Look::plainButton(reset);
        QFont resetFont = reset->font();
        resetFont.setBold(true);
        reset->setFont(resetFont);
        reset->setAutoDefault(true); // Enter presses it as Space does; the caption stays as it is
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
        if (valueDisplay(n)->text() != valueText(n)) {
            showFitted(valueDisplay(n), valueText(n));
            describe(n);
        }
    }
}

void ChannelPanel::showSettings(const SettingsRecord &record)
{
    for (int n = 1; n <= Channels::kCount; ++n) {
        m_labels[index(n)] = QString::fromLatin1(record.label(n));
        labelDisplay(n)->setText(m_labels[index(n)]);
        describe(n);
    }
}

void ChannelPanel::setStale(int channel, bool stale)
{
    if (m_stale[index(channel)] == stale)
        return;
    m_stale[index(channel)] = stale;
    const QColor colour = Look::channelColour(channel);
    Look::paint(valueDisplay(channel), Look::kBlack, stale ? dimmed(colour) : colour);
    if (stale)
        staleMark(channel)->show();
    else if (QLabel *mark = m_staleMarks[index(channel)])
        mark->hide();
    describe(channel);
}

void ChannelPanel::setAlarm(int channel, const AlarmState &state, AlarmPriority priority)
{
    const std::size_t i = index(channel);
    const QColor colour = priority == AlarmPriority::Warning ? Look::kWarningColour : Look::kAlarmColour;
    const bool marked = state.condition != AlarmCondition::Normal;
    if (!m_alarmFrames[i] && marked) {
        // A ring around the value display, behind it: steady, never blinking.
        auto *ring = new QFrame(channelFrame(channel));
        ring->setObjectName(controlName("alarmFrame", channel));
        ring->setGeometry(valueDisplay(channel)->geometry().adjusted(-4, -4, 4, 4));
        ring->setAutoFillBackground(true);
        ring->lower();
        m_alarmFrames[i] = ring;

        auto *mark = new QPushButton(channelFrame(channel));
        mark->setObjectName(controlName("alarmMark", channel));
        mark->setFont(Look::font(Look::Face::SansSerif, 6.75, true));
        mark->setGeometry(twipsRect(1155, 30, 750, 255));
        mark->setFocusPolicy(Qt::StrongFocus);
        connect(mark, &QPushButton::clicked, this, [this, channel] { Q_EMIT acknowledgeClicked(channel); });
        m_alarmMarks[i] = mark;
        // A new control joins the end of the window's Tab round, which keeps the marks last; but
        // they are made as alarms rise, in any order, and Tab must visit them in channel order.
        QPushButton *previous = nullptr;
        for (QPushButton *made : m_alarmMarks) {
            if (!made)
                continue;
            if (previous)
                QWidget::setTabOrder(previous, made);
            previous = made;
        }
    }
    if (QFrame *ring = m_alarmFrames[i]) {
        Look::paint(ring, colour);
        ring->setVisible(state.isActive());
    }
    if (QPushButton *mark = m_alarmMarks[i]) {
        mark->setText(state.side == AlarmSide::Low ? QStringLiteral("LOW") : QStringLiteral("HIGH"));
        // Filled or outlined: told apart without colour.
        const bool waits = state.waitsForAcknowledgement();
        mark->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %3; }")
                                .arg(waits ? colour.name() : Look::kLightYellow.name(),
                                     waits ? Look::kWhite.name() : colour.name(), colour.name()));
        mark->setAccessibleName(QStringLiteral("Alarm of channel %1: %2").arg(channel).arg(AlarmTexts::description(state)));
        mark->setAccessibleDescription(waits ? QStringLiteral("Acknowledges the alarm") : QString());
        mark->setEnabled(waits);
        mark->setVisible(marked);
    }
    m_alarmDescriptions[i] = marked ? AlarmTexts::description(state) : QString();
    describe(channel);
}

QLabel *ChannelPanel::staleMark(int channel)
{
    QLabel *&mark = m_staleMarks[index(channel)];
    if (!mark) {
        // A mark that a screenshot shows and that needs no colour to be told apart. It is made when
        // first needed: its face and size are the window's only ones of their kind, and measuring
        // it loads a font, which start-up need not pay for.
        mark = new QLabel(QStringLiteral("STALE"), valueDisplay(channel));
        mark->setObjectName(controlName("staleMark", channel));
        mark->setFont(Look::font(Look::Face::SansSerif, 6.75, true));
        Look::paint(mark, Look::kBlack, Look::kLightGrey);
        mark->adjustSize();
        mark->move(2, 1);
    }
    return mark;
}

void ChannelPanel::describe(int channel)
{
    const QString &label = m_labels[index(channel)];
    valueDisplay(channel)->setAccessibleName(QStringLiteral("Channel %1, %2").arg(channel).arg(label));
    QString description = valueDisplay(channel)->text();
    if (m_stale[index(channel)])
        description += QLatin1String(", stale");
    if (!m_alarmDescriptions[index(channel)].isEmpty())
        description += QLatin1String(", ") + m_alarmDescriptions[index(channel)];
    valueDisplay(channel)->setAccessibleDescription(description);
    resetButton(channel)->setAccessibleName(QStringLiteral("Reset channel %1 (%2)").arg(channel).arg(label));
}

void ChannelPanel::setReadingTimes(LastReading lastReading, std::function<qint64()> now)
{
    m_lastReading = std::move(lastReading);
    m_now = std::move(now);
}

QString ChannelPanel::readingAge(int channel) const
{
    const std::optional<qint64> last = m_lastReading ? m_lastReading(channel) : std::nullopt;
    if (!last)
        return QStringLiteral("No reading yet");
    const QString time = QDateTime::fromMSecsSinceEpoch(*last).toString(QStringLiteral("HH:mm:ss"));
    const QString age = QStringLiteral("Last reading %1 (%2 ago)").arg(time, ageText(m_now() - *last));
    return m_stale[index(channel)] ? age + QLatin1String(", stale") : age;
}

bool ChannelPanel::eventFilter(QObject *watched, QEvent *event)
{
    for (int n = 1; n <= Channels::kCount; ++n) {
        if (watched != valueDisplay(n) && watched != labelDisplay(n))
            continue;
        if (event->type() == QEvent::MouseButtonDblClick) {
            Q_EMIT trendRequested();
            return true;
        }
        // The age is worked out when it is asked for, so that it is right to the second.
        if (event->type() == QEvent::ToolTip && watched == valueDisplay(n)) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), readingAge(n), valueDisplay(n));
            return true;
        }
        break;
    }
    return QGroupBox::eventFilter(watched, event);
}
