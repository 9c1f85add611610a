// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "settings_panel.h"

#include "alarms_dialog.h"
#include "file_text_validator.h"
#include "options_dialog.h"

#include "app/control_name.h"
#include "app/look.h"
#include "app/twips.h"
#include "device/baud_rate.h"
#include "settings/settings_file.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// Left edges in twips of the label frames, one per visible column. Channel n goes in column (n -
// 1) modulo the shown count, so with four shown, channel 5 would take the first column again.
constexpr int kLabelFrameLeft[] = {105, 1890, 3675, 5460};
static_assert(std::size(kLabelFrameLeft) == Channels::kShownCount);

// Each frame gets the bold panel font and the panel's dark red and white colours.
QGroupBox *makeFrame(const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *frame = new QGroupBox(parent);
    frame->setObjectName(objectName);
    frame->setFont(Look::font(Look::Face::SansSerif, 8.25, true));
    frame->setTitle(caption);
    // Named by its own caption: a box inside a box would otherwise take the outer one's.
    frame->setAccessibleName(caption);
    Look::paint(frame, Look::kDarkRed, Look::kWhite);
    return frame;
}

QLineEdit *makeField(QWidget *parent, const QString &objectName, const QRect &place,
                     Qt::Alignment alignment = Qt::AlignCenter)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setGeometry(place);
    field->setAlignment(alignment);
    field->setFont(Look::font(Look::Face::SansSerif, 8.25));
    field->setFrame(false);
    Look::paint(field, Look::kWhite, Look::kBlack);
    return field;
}

// Marks refused fields and a failed save.
const QColor kAlarm{255, 128, 128};
// Background for notes that are not failures: the port note, file problems and hidden labels.
const QColor kNotice{255, 255, 192};

// What of a text the settings file can hold: no double quote, no line end, nothing beyond the
// 8-bit set.
QString storablePart(const QString &text)
{
    // Each character is tested on its own, and only those the validator accepts are kept. If a
    // double quote does not fit, `a"b` becomes `ab`.
    QString kept;
    for (const QChar c : text) {
        if (FileTextValidator::fits(QStringView(&c, 1)))
            kept += c;
    }
    return kept;
}

// A whole number written plainly, without grouping or fraction, within [low, high].
std::optional<qint16> wholeNumber(const QString &text, int low, int high)
{
    bool ok = false;
    // Base 10 on trimmed text: " 12 " gives 12, while "0x10", "1.5" or "1,000" fail. The narrowing
    // below is sound only while callers keep `high` within qint16. "40000" with a high of 32767
    // gives nothing.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return qint16(value);
}

} // namespace

SettingsPanel::SettingsPanel(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("settingsPanel"));
    setFont(Look::font(Look::Face::SansSerif, 8.25, true)); // before the title, as in ChannelPanel
    setTitle(QStringLiteral("Settings:"));
    Look::paint(this, Look::kDarkRed, Look::kWhite);

    // The blanks in the caption place each word above its field.
    auto *connection = makeFrame(QStringLiteral("COM:    Baud:       DevPas:   STime:      ucApp:"),
                                 QStringLiteral("connectionFrame"), this);
    // twipsRect turns twip coordinates into widget geometry.
    connection->setGeometry(twipsRect(105, 210, 4635, 540));
    m_portField = makeField(connection, QStringLiteral("portField"), twipsRect(105, 210, 540, 240));
    m_baudRateField = makeField(connection, QStringLiteral("baudRateField"), twipsRect(735, 210, 645, 240));
    m_devicePasswordField =
        makeField(connection, QStringLiteral("devicePasswordField"), twipsRect(1470, 210, 645, 240));
    m_sampleTimeField = makeField(connection, QStringLiteral("sampleTimeField"), twipsRect(2205, 210, 645, 240));
    m_applicationNameField = makeField(connection, QStringLiteral("applicationNameField"),
                                       twipsRect(2940, 210, 1590, 240), Qt::AlignLeft | Qt::AlignVCenter);

    // One validator, owned by the panel, serves the three text fields and every label field.
    auto *fileText = new FileTextValidator(this);
    for (QLineEdit *text : {m_baudRateField, m_devicePasswordField, m_applicationNameField}) {
        text->setValidator(fileText);
        text->setMaxLength(int(kLongestEditableText));
    }
    // The device password is shown masked, like any password.
    m_devicePasswordField->setEchoMode(QLineEdit::Password);
    // Six characters bound the typing; the range itself is checked only when the record is built.
    m_portField->setMaxLength(6);
    m_sampleTimeField->setMaxLength(6);
    // Named after the captions above them, which the frame draws as one line of text.
    connection->setAccessibleName(QStringLiteral("Connection"));
    // Accessible name and description for each connection field, set in one loop.
    const struct
    {
        QLineEdit *field;
        const char *name;
        const char *description;
    } described[] = {
        {m_portField, "COM", "Port number: the com<N> entry beside the settings file, else the system's port N"},
        {m_baudRateField, "Baud", "Baud rate, such as 9600"},
        {m_devicePasswordField, "DevPas", "Device password"},
        {m_sampleTimeField, "STime", "Sample time in seconds, 0 to 32000; 0 asks once after each identification"},
        {m_applicationNameField, "ucApp", "Application name the instrument answers to the identify query"},
    };
    for (const auto &each : described) {
        each.field->setAccessibleName(QLatin1String(each.name));
        each.field->setAccessibleDescription(QLatin1String(each.description));
    }

    auto *labels = makeFrame(QStringLiteral("MyLabels:"), QStringLiteral("labelsFrame"), this);
    labels->setGeometry(twipsRect(105, 840, 7155, 1170));
    // Every channel gets a frame and field, hidden ones too, so their labels are kept and saved.
    for (int n = 1; n <= Channels::kCount; ++n) {
        const int column = (n - 1) % Channels::kShownCount;
        QGroupBox *labelFrame = makeFrame(QStringLiteral("MyLabel") + QString::number(n),
                                          controlName("labelFrame", n), labels);
        labelFrame->setGeometry(twipsRect(kLabelFrameLeft[column], 315, 1590, 540));
        labelFrame->setVisible(Channels::isShown(n));
        QLineEdit *field = makeField(labelFrame, controlName("labelField", n), twipsRect(105, 210, 1380, 285));
        field->setValidator(fileText);
        field->setMaxLength(int(kLongestEditableText));
        field->setAccessibleName(QStringLiteral("MyLabel") + QString::number(n));
        field->setAccessibleDescription(QStringLiteral("Label of channel %1").arg(n));
        m_labelFrames[std::size_t(n - 1)] = labelFrame;
        m_labelFields[std::size_t(n - 1)] = field;
    }

    // Clicking only emits saveClicked; whoever listens does the saving.
    m_saveButton = new QPushButton(QStringLiteral("SAVE-CLOSE"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setGeometry(twipsRect(5670, 2310, 1590, 435));
    Look::plainButton(m_saveButton);
    m_saveButton->setAccessibleDescription(QStringLiteral("Saves the settings, closes the panel and searches for the "
                                                          "instrument again"));
    connect(m_saveButton, &QPushButton::clicked, this, &SettingsPanel::saveClicked);

    m_closeWithoutSavingButton = new QPushButton(QStringLiteral("Close without saving"), this);
    m_closeWithoutSavingButton->setObjectName(QStringLiteral("closeWithoutSavingButton"));
    m_closeWithoutSavingButton->setGeometry(twipsRect(3990, 2310, 1590, 435));
    Look::plainButton(m_closeWithoutSavingButton);
    m_closeWithoutSavingButton->setAccessibleDescription(QStringLiteral("Leaves the panel; the edits are lost. Esc "
                                                                        "does the same"));
    // Stays hidden until showSaveFailure; while it is shown, Esc works and file problems are held
    // back.
    m_closeWithoutSavingButton->hide();
    connect(m_closeWithoutSavingButton, &QPushButton::clicked, this, &SettingsPanel::closeWithoutSavingClicked);

    // The free space right of the port fields and of the labels holds what goes beyond the three
    // lines of the settings file; the controls above keep their places.
    m_recordCheckBox = new QCheckBox(QStringLiteral("Record readings"), this);
    m_recordCheckBox->setObjectName(QStringLiteral("recordCheckBox"));
    m_recordCheckBox->setGeometry(twipsRect(4845, 300, 2400, 330));
    m_recordCheckBox->setFont(Look::font(Look::Face::SansSerif, 8.25, true));
    // Checked until showOptions sets it from the loaded options.
    m_recordCheckBox->setChecked(true);
    m_recordCheckBox->setToolTip(QStringLiteral("Every reading and event goes to a file per day in the records folder"));
    m_recordCheckBox->setAccessibleDescription(m_recordCheckBox->toolTip());
    Look::paint(m_recordCheckBox, Look::kDarkRed, Look::kWhite);

    m_optionsButton = new QPushButton(QStringLiteral("Options..."), this);
    m_optionsButton->setObjectName(QStringLiteral("optionsButton"));
    m_optionsButton->setGeometry(twipsRect(7365, 1470, 1575, 390));
    m_optionsButton->setToolTip(QStringLiteral("Where readings are published"));
    m_optionsButton->setAccessibleDescription(m_optionsButton->toolTip());
    Look::plainButton(m_optionsButton);
    connect(m_optionsButton, &QPushButton::clicked, this, &SettingsPanel::editOptions);

    m_alarmsButton = new QPushButton(QStringLiteral("Alarms..."), this);
    m_alarmsButton->setObjectName(QStringLiteral("alarmsButton"));
    m_alarmsButton->setGeometry(twipsRect(7365, 1980, 1575, 390));
    m_alarmsButton->setToolTip(QStringLiteral("The limits of each channel and how its alarm behaves"));
    m_alarmsButton->setAccessibleDescription(m_alarmsButton->toolTip());
    Look::plainButton(m_alarmsButton);
    connect(m_alarmsButton, &QPushButton::clicked, this, &SettingsPanel::editAlarms);

    m_portsButton = new QPushButton(QStringLiteral("Ports..."), this);
    m_portsButton->setObjectName(QStringLiteral("portsButton"));
    m_portsButton->setGeometry(twipsRect(7365, 960, 1575, 390));
    m_portsButton->setToolTip(QStringLiteral("Every serial port of this computer, and a search for the instrument"));
    m_portsButton->setAccessibleDescription(m_portsButton->toolTip());
    Look::plainButton(m_portsButton);
    connect(m_portsButton, &QPushButton::clicked, this, &SettingsPanel::openPorts);
    // A number typed over the chosen one means another port: its entry is not made.
    connect(m_portField, &QLineEdit::textEdited, this, [this] {
        // portEntryToMake gives nothing once the field no longer holds the chosen number. The note
        // is then dropped, and the message is redrawn with the file problem kept from before.
        if (m_portEntryToMake && !portEntryToMake()) {
            m_portEntryToMake.reset();
            m_portNote.clear();
            showFileProblem(m_fileProblem);
        }
    });

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setGeometry(twipsRect(105, 2310, 3780, 645));
    m_message->setFont(Look::font(Look::Face::SansSerif, 8.25));
    m_message->setTextFormat(Qt::PlainText); // reasons carry file names and texts from the file
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setMargin(2);
    m_message->hide();
    // Runs after the message label exists, because it narrows that label.
    placeCloseWithoutSaving();

    for (QPushButton *button : {m_saveButton, m_closeWithoutSavingButton, m_optionsButton, m_alarmsButton, m_portsButton})
        button->setAutoDefault(true); // Enter presses it as Space does; the caption stays as it is
    // Tab goes as the eye reads: the port fields and the check box right of them, the labels and
    // the buttons right of them, then the two buttons at the bottom from left to right.
    QList<QWidget *> order{m_portField, m_baudRateField, m_devicePasswordField, m_sampleTimeField,
                           m_applicationNameField, m_recordCheckBox};
    for (int n = 1; n <= Channels::kCount; ++n)
        order << labelField(n);
    order << m_portsButton << m_optionsButton << m_alarmsButton << m_closeWithoutSavingButton << m_saveButton;
    // Each pair links one widget to the next, which builds the whole chain in the order listed.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

void SettingsPanel::keyPressEvent(QKeyEvent *event)
{
    // Esc leaves the panel only once a save has failed; before that the panel closes by saving.
    if (event->key() == Qt::Key_Escape && m_closeWithoutSavingButton->isVisible()) {
        Q_EMIT closeWithoutSavingClicked();
        return;
    }
    QGroupBox::keyPressEvent(event);
}

void SettingsPanel::showMessage(const QString &text, bool alarm)
{
    m_message->setText(text);
    m_message->setToolTip(text); // the whole of it, where the label cuts a long one off
    Look::paint(m_message, alarm ? kAlarm : kNotice, Look::kBlack);
    m_message->setVisible(!text.isEmpty());
}

void SettingsPanel::showFileProblem(const QString &problem)
{
    // The problem is stored even when it cannot be shown, so a later showSettings or port change
    // shows it. The three parts are joined by line breaks, and trimming drops the empty ones at
    // either end.
    m_fileProblem = problem;
    if (!m_closeWithoutSavingButton->isVisible())
        showMessage(QStringList{m_portNote, m_fileProblem, m_hiddenLabelsNote}.join(QLatin1Char('\n')).trimmed(), false);
}

void SettingsPanel::showOptions(const MonitorOptions &options, const QString &baseName, const QString &companionFile)
{
    // Kept whole so that the dialogs and editedOptions start from it; only the record flag comes
    // from the check box.
    m_options = options;
    m_baseName = baseName;
    m_companionFile = companionFile;
    m_recordCheckBox->setChecked(options.recordReadings);
}

MonitorOptions SettingsPanel::editedOptions() const
{
    MonitorOptions edited = m_options;
    edited.recordReadings = m_recordCheckBox->isChecked();
    return edited;
}

void SettingsPanel::editOptions()
{
    // Only the publish part is edited; a cancelled dialog leaves the options as they were.
    OptionsDialog dialog(m_options.publish, m_baseName, m_companionFile, this);
    if (dialog.exec() == QDialog::Accepted)
        m_options.publish = dialog.settings();
}

void SettingsPanel::editAlarms()
{
    AlarmsDialog::Texts labels;
    AlarmsDialog::Texts values;
    // The alarms dialog sees the labels as currently typed, not as saved, and each channel's
    // current value when a source for it is set (otherwise an empty text).
    for (int n = 1; n <= Channels::kCount; ++n) {
        labels[std::size_t(n - 1)] = labelField(n)->text();
        values[std::size_t(n - 1)] = m_currentValue ? m_currentValue(n) : QString();
    }
    AlarmsDialog dialog(m_options.alarms, m_options.alarmSound, labels, values, this);
    if (dialog.exec() == QDialog::Accepted) {
        m_options.alarms = dialog.limits();
        m_options.alarmSound = dialog.sound();
    }
}

void SettingsPanel::openPorts()
{
    // A dialog already open is brought to the front rather than opened twice.
    if (m_portsDialog) {
        m_portsDialog->raise();
        m_portsDialog->activateWindow();
        return;
    }
    bool ok = false;
    // A field that is not a plain number hands the dialog 0: "abc" gives 0, " 7 " gives 7.
    const int portNumber = m_portField->text().trimmed().toInt(&ok, 10);
    PortsDialog::Fields fields{m_baudRateField->text(), m_applicationNameField->text().toLatin1(), ok ? portNumber : 0};
    m_portsDialog = new PortsDialog(m_portAccess, std::move(fields), this);
    m_portsDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_portsDialog, &PortsDialog::portChosen, this, &SettingsPanel::usePort);
    // Window-modal without a nested event loop: the monitor and the search go on as usual.
    m_portsDialog->open();
}

void SettingsPanel::usePort(const PortChoice &choice)
{
    // An empty entry target means the number already reaches the port, so no entry has to be made.
    m_portField->setText(QString::number(choice.number));
    if (choice.entryTarget.isEmpty()) {
        m_portEntryToMake.reset();
        m_portNote.clear();
    } else {
        m_portEntryToMake = choice;
        // With number 4 and a target device, the note reads "SAVE-CLOSE makes com4 point to "
        // followed by the device.
        m_portNote = QStringLiteral("SAVE-CLOSE makes com%1 point to %2.").arg(choice.number).arg(choice.entryTarget);
    }
    // Redraws the message so the new note joins any file problem and hidden-label note.
    showFileProblem(m_fileProblem);
    m_portField->setFocus();
}

std::optional<PortChoice> SettingsPanel::portEntryToMake() const
{
    // The choice holds only while the field still shows its number: choose 4, then type 5, and
    // nothing is made.
    bool ok = false;
    const int portNumber = m_portField->text().trimmed().toInt(&ok, 10);
    if (!m_portEntryToMake || !ok || portNumber != m_portEntryToMake->number)
        return std::nullopt;
    return m_portEntryToMake;
}

void SettingsPanel::placeCloseWithoutSaving()
{
    // The caption is longer than the slot beside SAVE-CLOSE holds in most fonts: the button grows
    // to the left, into the room of the message beside it, rather than cut its caption.
    const QRect slot = twipsRect(3990, 2310, 1590, 435);
    const int width = std::max(slot.width(), m_closeWithoutSavingButton->sizeHint().width());
    m_closeWithoutSavingButton->setGeometry(slot.right() + 1 - width, slot.top(), width, slot.height());
    QRect message = m_message->geometry();
    // The message keeps the same gap to the button that it had to the slot. If the button grows 30
    // pixels past the slot, the message loses 30 pixels of width.
    message.setRight(m_closeWithoutSavingButton->x() - 1 - (slot.left() - message.right() - 1));
    m_message->setGeometry(message);
}

void SettingsPanel::showSaveFailure(const QString &reason)
{
    // Shown in the alarm colour; showing the button also makes Esc leave the panel and holds file
    // problems back.
    showMessage(QLatin1String("Settings not saved: ") + reason, true);
    m_closeWithoutSavingButton->show();
}

void SettingsPanel::showSettings(const SettingsRecord &record)
{
    // Marks from a refused save are cleared, and hiding the button lets showFileProblem show its
    // message again.
    unmarkAll();
    m_closeWithoutSavingButton->hide();
    // A port chosen but not saved goes with the other edits.
    m_portEntryToMake.reset();
    m_portNote.clear();
    m_portField->setText(QString::number(record.portNumber));
    m_baudRateField->setText(QString::fromLatin1(record.baudRate));
    m_devicePasswordField->setText(QString::fromLatin1(record.devicePassword));
    m_sampleTimeField->setText(QString::number(record.sampleTime));
    m_applicationNameField->setText(QString::fromLatin1(record.applicationName));
    QStringList cut;
    for (int n = 1; n <= Channels::kCount; ++n) {
        const QString label = QString::fromLatin1(record.label(n));
        labelField(n)->setText(label);
        // Only hidden labels are checked, since visible ones are refused on save instead of being
        // cut.
        if (!Channels::isShown(n) && storablePart(label) != label)
            cut << QString::number(n);
    }
    // A hidden label read from the file may hold what the file cannot store again (a double quote
    // in an unquoted field); nobody can edit it here, so a save drops those characters.
    m_hiddenLabelsNote = cut.isEmpty() ? QString()
                                       : QLatin1String("The hidden labels of channels ") + cut.join(QLatin1String(", "))
                                             + QLatin1String(" hold characters the file cannot store; a save drops them.");
    showFileProblem(m_fileProblem);
}

std::optional<SettingsRecord> SettingsPanel::editedRecord(QString *problem)
{
    // Every field is checked, and every failing field is marked, so all problems show at once; the
    // reasons are joined with spaces.
    unmarkAll();
    QStringList problems;
    auto refuse = [&](QLineEdit *field, const QString &why) {
        mark(field, why);
        problems << why;
    };

    SettingsRecord record;
    // The lowest port number is 1, so the 0 the ports dialog gets for an unreadable field is
    // refused here as well.
    if (const auto port = wholeNumber(m_portField->text(), 1, 32767))
        record.portNumber = *port;
    else
        refuse(m_portField, QStringLiteral("COM must be a whole number from 1 to 32767."));
    if (const auto sampleTime = wholeNumber(m_sampleTimeField->text(), 0, kMaxSampleTime))
        record.sampleTime = *sampleTime;
    else
        refuse(m_sampleTimeField, QStringLiteral("STime must be a whole number of seconds from 0 to 32000."));

    auto text = [&](QLineEdit *field, const QString &name) {
        // A refused text is still returned, but any refusal discards the whole record.
        if (!FileTextValidator::fits(field->text()))
            refuse(field, name
                              + QLatin1String(" cannot hold a double quote, a line break or a character "
                                              "outside the 8-bit set."));
        return field->text().toLatin1();
    };
    // A baud rate the port cannot take would be saved, then refused on loading, and every other
    // edit would vanish behind the defaults.
    record.baudRate = m_baudRateField->text().trimmed().toLatin1();
    // The trimmed text is both stored and checked, so surrounding blanks never reach the file.
    if (!parseBaudRate(record.baudRate))
        refuse(m_baudRateField, QStringLiteral("Baud must be a whole number such as 9600."));
    record.devicePassword = text(m_devicePasswordField, QStringLiteral("DevPas"));
    record.applicationName = text(m_applicationNameField, QStringLiteral("ucApp"));
    for (int n = 1; n <= Channels::kCount; ++n) {
        if (Channels::isShown(n))
            record.label(n) = text(labelField(n), QStringLiteral("MyLabel") + QString::number(n));
        else
            record.label(n) = storablePart(labelField(n)->text()).toLatin1();
    }

    if (!problems.isEmpty()) {
        if (problem)
            *problem = problems.join(QLatin1Char(' '));
        return std::nullopt;
    }
    return record;
}

void SettingsPanel::mark(QLineEdit *field, const QString &problem)
{
    // The marked colour and tooltip stay until unmarkAll, which runs at the start of each
    // showSettings and editedRecord.
    Look::paint(field, kAlarm, Look::kBlack);
    field->setToolTip(problem);
}

void SettingsPanel::unmarkAll()
{
    QList<QLineEdit *> fields{m_portField, m_baudRateField, m_devicePasswordField, m_sampleTimeField,
                              m_applicationNameField};
    for (QLineEdit *field : m_labelFields)
        fields << field;
    for (QLineEdit *field : fields) {
        Look::paint(field, Look::kWhite, Look::kBlack);
        field->setToolTip({});
    }
}
