// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "alarms_dialog.h"

#include "alarm/alarm_texts.h"
#include "app/control_name.h"

#include <QCheckBox>

#include <algorithm>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using Field = AlarmSettings::Field;

// The four number columns in grid order. kNumberObjects, kNumberNames and Row::numbers use the
// same indexes, so one index i finds a field, its object name and its spoken name.
constexpr std::array kNumberFields{Field::Low, Field::High, Field::Deadband, Field::Delay};
constexpr std::array kNumberObjects{"alarmLowField", "alarmHighField", "alarmDeadbandField", "alarmDelayField"};
const std::array<QString, 4> kNumberNames{QStringLiteral("low limit"), QStringLiteral("high limit"),
                                          QStringLiteral("deadband"), QStringLiteral("delay in seconds")};

// LowColumn + i places the number fields, so Low to Delay must stay next to each other and in
// kNumberFields order. RefusalColumn has no heading, since the headings end at Value.
enum Column { LabelColumn, LowColumn, HighColumn, DeadbandColumn, DelayColumn, LatchedColumn, PriorityColumn,
              ValueColumn, RefusalColumn };

} // namespace

// Row 0 of the grid holds the headings, and grid row n holds channel n for n from 1 to
// Channels::kCount, while the labels, values and limits are indexed from n - 1. m_limits and
// m_sound start as given, so Cancel leaves them unchanged.
AlarmsDialog::AlarmsDialog(const AlarmSettings::ChannelLimits &limits, bool sound, const Texts &labels,
                           const Texts &values, QWidget *parent)
    : QDialog(parent)
    , m_limits(limits)
    , m_sound(sound)
{
    setObjectName(QStringLiteral("alarmsDialog"));
    setWindowTitle(QStringLiteral("Alarms"));

    auto *grid = new QGridLayout;
    const QStringList headings{QStringLiteral("Channel"), QStringLiteral("Low"),     QStringLiteral("High"),
                               QStringLiteral("Deadband"), QStringLiteral("Delay (s)"), QStringLiteral("Latched"),
                               QStringLiteral("Priority"), QStringLiteral("Value")};
    for (int column = 0; column < headings.size(); ++column) {
        auto *heading = new QLabel(headings.at(column), this);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        grid->addWidget(heading, 0, column);
    }

    for (int n = 1; n <= Channels::kCount; ++n) {
        const AlarmLimits &channelLimits = limits[std::size_t(n - 1)];
        const QString label = labels[std::size_t(n - 1)];
        // The prefix of every accessible name in the row, e.g. "Channel 3 (Oven) low limit".
        const QString channelName = QStringLiteral("Channel %1 (%2)").arg(n).arg(label);
        Row &row = m_rows[std::size_t(n - 1)];

        auto *name = new QLabel(QStringLiteral("K0%1: %2").arg(n).arg(label), this);
        name->setTextFormat(Qt::PlainText); // the user's label as typed, never markup
        grid->addWidget(name, n, LabelColumn);
        for (std::size_t i = 0; i < kNumberFields.size(); ++i) {
            auto *edit = new QLineEdit(AlarmSettings::fieldText(channelLimits, kNumberFields[i]), this);
            edit->setObjectName(controlName(kNumberObjects[i], n));
            edit->setAccessibleName(channelName + QLatin1Char(' ') + kNumberNames[i]);
            // Wide enough for a signed five-digit value with two decimals in the field's own font.
            edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-00000.00")));
            grid->addWidget(edit, n, LowColumn + int(i));
            row.numbers[i] = edit;
        }
        row.latched = new QCheckBox(this);
        row.latched->setChecked(channelLimits.latched);
        row.latched->setAccessibleName(channelName + QStringLiteral(" latched"));
        grid->addWidget(row.latched, n, LatchedColumn, Qt::AlignCenter);
        row.priority = new QComboBox(this);
        row.priority->addItems({AlarmTexts::priorityName(AlarmPriority::Alarm), AlarmTexts::priorityName(AlarmPriority::Warning)});
        // Index 1 is Warning and index 0 is Alarm, the order of addItems above; accept() maps the
        // index back the same way, so both must change together. Any priority other than Warning
        // shows as Alarm.
        row.priority->setCurrentIndex(channelLimits.priority == AlarmPriority::Warning ? 1 : 0);
        row.priority->setAccessibleName(channelName + QStringLiteral(" priority"));
        grid->addWidget(row.priority, n, PriorityColumn);
        auto *value = new QLabel(values[std::size_t(n - 1)], this);
        value->setTextFormat(Qt::PlainText);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setAccessibleName(channelName + QStringLiteral(" current value"));
        grid->addWidget(value, n, ValueColumn);
        row.refusal = new QLabel(this);
        row.refusal->setObjectName(controlName("alarmRefusal", n));
        row.refusal->setTextFormat(Qt::PlainText);
        row.refusal->setStyleSheet(QStringLiteral("color: #b00000"));
        row.refusal->hide();
        grid->addWidget(row.refusal, n, RefusalColumn);
    }

    auto *note = new QLabel(QStringLiteral("Numbers with a '.' as the decimal point; an empty limit means none. "
                                           "The deadband is how far back inside its limit a value must come "
                                           "to clear the alarm. Saved with SAVE-CLOSE."),
                            this);
    note->setWordWrap(true);
    m_soundBox = new QCheckBox(QStringLiteral("&Sound when an alarm rises"), this);
    m_soundBox->setObjectName(QStringLiteral("alarmSoundBox"));
    m_soundBox->setChecked(sound);
    m_soundBox->setToolTip(QStringLiteral("A short tone on the default sound output; without one, nothing sounds"));
    m_soundBox->setAccessibleDescription(m_soundBox->toolTip());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &AlarmsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AlarmsDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(note);
    layout->addWidget(m_soundBox);
    layout->addWidget(buttons);
}

// Looks up the field's position in kNumberFields and returns that column of the channel's row. It
// returns nullptr for a channel outside 1 to kCount or for a field that is not one of the four
// numbers.
QLineEdit *AlarmsDialog::field(int channel, AlarmSettings::Field field) const
{
    const auto at = std::find(kNumberFields.begin(), kNumberFields.end(), field);
    if (!Channels::isValid(channel) || at == kNumberFields.end())
        return nullptr;
    return m_rows[std::size_t(channel - 1)].numbers[std::size_t(at - kNumberFields.begin())];
}

void AlarmsDialog::accept()
{
    // Every row is read into this fresh set first; m_limits is only replaced once no row is
    // refused.
    AlarmSettings::ChannelLimits edited{};
    QWidget *firstRefused = nullptr;
    for (int n = 1; n <= Channels::kCount; ++n) {
        Row &row = m_rows[std::size_t(n - 1)];
        AlarmLimits &limits = edited[std::size_t(n - 1)];
        QString reason;
        QWidget *where = nullptr;
        // The loop stops at the first field that takeField refuses. `where` is set after each
        // field, so it ends on the refused one.
        for (std::size_t i = 0; i < kNumberFields.size() && reason.isEmpty(); ++i) {
            reason = AlarmSettings::takeField(limits, kNumberFields[i], row.numbers[i]->text());
            where = row.numbers[i];
        }
        // The limits are checked against each other only when every field could be read. Only the
        // first conflict is shown, and its field gets the description and the focus.
        if (reason.isEmpty()) {
            const auto found = AlarmSettings::conflicts(limits);
            if (!found.empty()) {
                reason = found.front().second;
                where = field(n, found.front().first);
            }
        }
        // Latch and priority are read even for a refused row, but they are not taken unless every
        // row passes.
        limits.latched = row.latched->isChecked();
        limits.priority = row.priority->currentIndex() == 1 ? AlarmPriority::Warning : AlarmPriority::Alarm;
        row.refusal->setText(reason);
        row.refusal->setVisible(!reason.isEmpty());
        if (!reason.isEmpty()) {
            // Read out with the field, for whoever cannot see the text beside it.
            where->setAccessibleDescription(reason);
            if (!firstRefused)
                firstRefused = where;
        } else {
            // All four fields lose their description, so a reason left from an earlier OK is not
            // read out for a row that now passes.
            for (QLineEdit *number : row.numbers)
                number->setAccessibleDescription({});
        }
    }
    // Focus goes to the first refused field in channel order. The dialog stays open, and limits()
    // and sound() keep what they held before.
    if (firstRefused) {
        firstRefused->setFocus();
        return; // nothing is taken while any row cannot be used
    }
    // Every row passed: the limits and the sound choice are taken together, and only then does the
    // dialog close as accepted.
    m_limits = edited;
    m_sound = m_soundBox->isChecked();
    QDialog::accept();
}
