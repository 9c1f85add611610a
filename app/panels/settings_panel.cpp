#include "settings_panel.h"

#include "file_text_validator.h"

#include "app/control_name.h"
#include "app/look.h"
#include "app/twips.h"
#include "device/baud_rate.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

struct FieldPlace
{
    QRect place;
    Qt::Alignment alignment;
    const char *name; // as the user knows the field
};

const FieldPlace kFields[SettingsPanel::kFieldCount] = {
    {twipsRect(105, 210, 540, 240), Qt::AlignCenter, "COM"},
    {twipsRect(735, 210, 645, 240), Qt::AlignCenter, "Baud"},
    {twipsRect(1470, 210, 645, 240), Qt::AlignCenter, "DevPas"},
    {twipsRect(2205, 210, 645, 240), Qt::AlignCenter, "STime"},
    {twipsRect(2940, 210, 1590, 240), Qt::AlignLeft | Qt::AlignVCenter, "ucApp"},
};
constexpr int kLabelFrameLeft[] = {105, 1890, 3675, 5460};

enum Field { ComField = 1, BaudField, DevPassField, STimeField, UcAppField };

QGroupBox *makeFrame(const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *frame = new QGroupBox(parent);
    frame->setObjectName(objectName);
    frame->setFont(Look::font(Look::Face::SansSerif, 8.25, true));
    frame->setTitle(caption);
    Look::paint(frame, Look::kDarkRed, Look::kWhite);
    return frame;
}

QLineEdit *makeField(QWidget *parent, const QString &objectName, const QRect &place, Qt::Alignment alignment)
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

// A whole number written plainly, without grouping or fraction, within [low, high].
std::optional<qint16> wholeNumber(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return qint16(value);
}

} // namespace

SettingsPanel::SettingsPanel(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("frmSet"));
    setFont(Look::font(Look::Face::SansSerif, 8.25, true)); // before the title, as in ChannelPanel
    setTitle(QStringLiteral("Settings:"));
    Look::paint(this, Look::kDarkRed, Look::kWhite);

    auto *frame2 = makeFrame(QStringLiteral("COM:    Baud:       DevPas:   STime:      ucApp:"),
                             QStringLiteral("Frame2"), this);
    frame2->setGeometry(twipsRect(105, 210, 4635, 540));
    auto *fileText = new FileTextValidator(this);
    for (int n = 1; n <= kFieldCount; ++n) {
        const FieldPlace &field = kFields[n - 1];
        QLineEdit *edit = makeField(frame2, controlName("txtSet1", n), field.place, field.alignment);
        if (n != ComField && n != STimeField)
            edit->setValidator(fileText);
        m_txtSet1[std::size_t(n - 1)] = edit;
    }
    // The device password is shown masked, like any password.
    txtSet1(DevPassField)->setEchoMode(QLineEdit::Password);
    txtSet1(ComField)->setMaxLength(6);
    txtSet1(STimeField)->setMaxLength(6);

    auto *frame3 = makeFrame(QStringLiteral("MyLabels:"), QStringLiteral("Frame3"), this);
    frame3->setGeometry(twipsRect(105, 840, 7155, 1170));
    for (int n = 1; n <= SettingsRecord::kChannelCount; ++n) {
        const int column = (n - 1) % kVisibleLabels;
        QGroupBox *labelFrame = makeFrame(QStringLiteral("frmSet1MV"), controlName("frmSet1MV", n), frame3);
        labelFrame->setGeometry(twipsRect(kLabelFrameLeft[column], 315, 1590, 540));
        labelFrame->setVisible(n <= kVisibleLabels);
        QLineEdit *edit = makeField(labelFrame, controlName("txtSet1MV", n), twipsRect(105, 210, 1380, 285),
                                    Qt::AlignCenter);
        edit->setValidator(fileText);
        m_frmSet1MV[std::size_t(n - 1)] = labelFrame;
        m_txtSet1MV[std::size_t(n - 1)] = edit;
    }

    m_cmdExit = new QPushButton(QStringLiteral("SAVE-CLOSE"), this);
    m_cmdExit->setObjectName(QStringLiteral("cmdExit"));
    m_cmdExit->setGeometry(twipsRect(5670, 2310, 1590, 435));
    Look::plainButton(m_cmdExit);
    connect(m_cmdExit, &QPushButton::clicked, this, &SettingsPanel::saveClicked);
}

void SettingsPanel::showSettings(const SettingsRecord &record)
{
    unmarkAll();
    txtSet1(ComField)->setText(QString::number(record.ComPort));
    txtSet1(BaudField)->setText(QString::fromLatin1(record.Baud));
    txtSet1(DevPassField)->setText(QString::fromLatin1(record.DevPass));
    txtSet1(STimeField)->setText(QString::number(record.STime));
    txtSet1(UcAppField)->setText(QString::fromLatin1(record.ucApp));
    for (int n = 1; n <= SettingsRecord::kChannelCount; ++n) {
        frmSet1MV(n)->setTitle(QLatin1String("MyLabel") + QString::number(n));
        txtSet1MV(n)->setText(QString::fromLatin1(record.label(n)));
    }
}

std::optional<SettingsRecord> SettingsPanel::editedRecord(QString *problem)
{
    unmarkAll();
    QStringList problems;
    auto refuse = [&](QLineEdit *field, const QString &why) {
        mark(field, why);
        problems << why;
    };

    SettingsRecord record;
    if (const auto port = wholeNumber(txtSet1(ComField)->text(), 1, 32767))
        record.ComPort = *port;
    else
        refuse(txtSet1(ComField), QStringLiteral("COM must be a whole number from 1 to 32767."));
    if (const auto sampleTime = wholeNumber(txtSet1(STimeField)->text(), 0, kMaxSampleTime))
        record.STime = *sampleTime;
    else
        refuse(txtSet1(STimeField), QStringLiteral("STime must be a whole number of seconds from 0 to 32000."));

    auto text = [&](QLineEdit *field, const char *name) {
        if (!FileTextValidator::fits(field->text()))
            refuse(field, QLatin1String(name)
                              + QLatin1String(" cannot hold a double quote, a line break or a character "
                                              "outside the 8-bit set."));
        return field->text().toLatin1();
    };
    // A baud rate the port cannot take would be saved, then refused on loading, and every other
    // edit would vanish behind the defaults.
    record.Baud = txtSet1(BaudField)->text().trimmed().toLatin1();
    if (!parseBaudRate(record.Baud))
        refuse(txtSet1(BaudField), QStringLiteral("Baud must be a whole number such as 9600."));
    record.DevPass = text(txtSet1(DevPassField), kFields[DevPassField - 1].name);
    record.ucApp = text(txtSet1(UcAppField), kFields[UcAppField - 1].name);
    for (int n = 1; n <= SettingsRecord::kChannelCount; ++n) {
        const QByteArray label = "MyLabel" + QByteArray::number(n);
        record.UserLabel[std::size_t(n - 1)] = text(txtSet1MV(n), label.constData());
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
    Look::paint(field, QColor(255, 128, 128), Look::kBlack);
    field->setToolTip(problem);
}

void SettingsPanel::unmarkAll()
{
    for (QLineEdit *field : m_txtSet1) {
        Look::paint(field, Look::kWhite, Look::kBlack);
        field->setToolTip({});
    }
    for (QLineEdit *field : m_txtSet1MV) {
        Look::paint(field, Look::kWhite, Look::kBlack);
        field->setToolTip({});
    }
}
