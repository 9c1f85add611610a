#include "settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <limits>
#include <optional>

namespace {

// The file is three short lines; anything this large is not a settings file, and reading it whole
// would only cost memory and time.
constexpr qint64 kMaxFileSize = 1024 * 1024;

// A number field's text is quoted in a failure reason; a freak one of a million digits is cut.
constexpr qsizetype kMaxQuotedNumberLength = 20;

constexpr std::size_t kFieldCount = 13;

// The first field of each line and how many fields the line holds: 5, then 4, then 4.
struct LineShape
{
    std::size_t firstField;
    std::size_t fieldCount;
};
constexpr std::array<LineShape, 3> kLines = {{{0, 5}, {5, 4}, {9, 4}}};

enum Field : std::size_t { PortNumberField = 0, BaudRateField, DevicePasswordField, SampleTimeField, ApplicationNameField, FirstLabelField };

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool isSeparator(char c) { return c == ',' || isLineEnd(c); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over the separator at `pos`, if any; CR LF is one line end, not two.
qsizetype skipSeparator(QByteArrayView text, qsizetype pos)
{
    if (pos >= text.size())
        return pos;
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
        return pos + 2;
    return pos + 1;
}

qsizetype findSeparator(QByteArrayView text, qsizetype pos)
{
    while (pos < text.size() && !isSeparator(text[pos]))
        ++pos;
    return pos;
}

// Reads the field that begins at `pos` and moves `pos` past its separator. No field at all (only
// blanks up to the end of the text) gives nothing.
std::optional<QByteArrayView> readField(QByteArrayView text, qsizetype &pos)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    if (pos >= text.size())
        return std::nullopt;

    QByteArrayView field;
    if (text[pos] == '"') {
        // Quotes are not escaped in this format, so the first quote closes the text, and whatever
        // stands between it and the separator is dropped. A missing closing quote takes the rest.
        const qsizetype begin = pos + 1;
        qsizetype close = text.indexOf('"', begin);
        if (close < 0)
            close = text.size();
        field = text.sliced(begin, close - begin);
        pos = findSeparator(text, std::min(close + 1, text.size()));
    } else {
        const qsizetype begin = pos;
        pos = findSeparator(text, pos);
        qsizetype end = pos;
        // Blanks a hand editor leaves before a comma are not part of an unquoted text.
        while (end > begin && isBlank(text[end - 1]))
            --end;
        field = text.sliced(begin, end - begin);
    }
    pos = skipSeparator(text, pos);
    return field;
}

struct WholeNumber
{
    QByteArrayView text; // the part of the field read as the number
    bool fits = true;    // within 16 bits after rounding
    qint16 value = 0;
};

// Reads the number at the front of a field: optional sign, digits, an optional "." and fraction,
// always with "." as the decimal point so that a file reads the same under every locale. What
// follows the number is ignored; a field without digits reads as 0. A fraction rounds half to
// even, so that halves do not all drift the same way.
WholeNumber readWholeNumber(QByteArrayView field)
{
    qsizetype pos = 0;
    while (pos < field.size() && isBlank(field[pos]))
        ++pos;
    const qsizetype begin = pos;

    bool negative = false;
    if (pos < field.size() && (field[pos] == '+' || field[pos] == '-')) {
        negative = field[pos] == '-';
        ++pos;
    }

    // Saturates well above the 16-bit range, so that a field of a million digits cannot overflow.
    constexpr qint64 kSaturated = 1'000'000;
    qint64 magnitude = 0;
    bool digits = false;
    for (; pos < field.size() && isDigit(field[pos]); ++pos) {
        magnitude = std::min(kSaturated, magnitude * 10 + (field[pos] - '0'));
        digits = true;
    }

    int firstFractionDigit = 0;
    bool restOfFraction = false; // any non-zero digit after the first fraction digit
    if (pos < field.size() && field[pos] == '.') {
        qsizetype fractionPos = pos + 1;
        if (fractionPos < field.size() && isDigit(field[fractionPos])) {
            firstFractionDigit = field[fractionPos] - '0';
            for (++fractionPos; fractionPos < field.size() && isDigit(field[fractionPos]); ++fractionPos)
                restOfFraction = restOfFraction || field[fractionPos] != '0';
            digits = true;
        }
        if (digits)
            pos = fractionPos;
    }

    WholeNumber number;
    if (!digits)
        return number;
    number.text = field.sliced(begin, pos - begin);

    const bool roundUp = firstFractionDigit > 5
        || (firstFractionDigit == 5 && (restOfFraction || magnitude % 2 == 1));
    if (roundUp)
        magnitude = std::min(kSaturated, magnitude + 1);
    const qint64 value = negative ? -magnitude : magnitude;
    number.fits = value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
    number.value = number.fits ? qint16(value) : qint16(0);
    return number;
}

QString quotedNumber(QByteArrayView text)
{
    if (text.size() <= kMaxQuotedNumberLength)
        return QString::fromLatin1(text);
    return QString::fromLatin1(text.first(kMaxQuotedNumberLength)) + QStringLiteral("...");
}

// Why the text ended before field `index` was read.
QString missingFieldReason(std::size_t index)
{
    for (std::size_t line = 0; line < kLines.size(); ++line) {
        const LineShape shape = kLines[line];
        if (index >= shape.firstField + shape.fieldCount)
            continue;
        const std::size_t read = index - shape.firstField;
        if (read == 0)
            return QStringLiteral("line %1 is missing").arg(line + 1);
        return QStringLiteral("line %1 ends after %2 of its %3 fields").arg(line + 1).arg(read).arg(shape.fieldCount);
    }
    return QStringLiteral("a field is missing");
}

SettingsLoad failedLoad(const QByteArray &applicationName, const QString &reason)
{
    SettingsLoad load;
    load.record.applicationName = applicationName;
    load.ok = false;
    load.failure = reason;
    return load;
}

QString nativePath(const QString &path) { return QDir::toNativeSeparators(path); }

} // namespace

QString settingsFilePath(const QString &executableDir, const QString &baseName)
{
    return QDir(executableDir).filePath(baseName + QLatin1String(".ini"));
}

SettingsLoad parseSettings(QByteArrayView contents, const QByteArray &currentApplicationName)
{
    if (contents.isEmpty())
        return failedLoad(currentApplicationName, QStringLiteral("the settings file is empty"));

    SettingsRecord record;
    // On a failure the application name keeps the value it holds at that moment: the caller's
    // until line 1 gives its own.
    QByteArray applicationName = currentApplicationName;
    qsizetype pos = 0;
    for (std::size_t index = 0; index < kFieldCount; ++index) {
        const std::optional<QByteArrayView> field = readField(contents, pos);
        if (!field)
            return failedLoad(applicationName, missingFieldReason(index));

        switch (index) {
        case PortNumberField:
        case SampleTimeField: {
            const WholeNumber number = readWholeNumber(*field);
            if (!number.fits) {
                const QString what = index == PortNumberField ? QStringLiteral("port number")
                                                           : QStringLiteral("sample time");
                return failedLoad(applicationName, QStringLiteral("the %1 %2 does not fit in 16 bits")
                                             .arg(what, quotedNumber(number.text)));
            }
            (index == PortNumberField ? record.portNumber : record.sampleTime) = number.value;
            break;
        }
        case BaudRateField:
            record.baudRate = field->toByteArray();
            break;
        case DevicePasswordField:
            record.devicePassword = field->toByteArray();
            break;
        case ApplicationNameField:
            record.applicationName = field->toByteArray();
            applicationName = record.applicationName;
            break;
        default:
            record.labels[index - FirstLabelField] = field->toByteArray();
            break;
        }
    }

    SettingsLoad load;
    load.record = std::move(record);
    load.ok = true;
    return load;
}

SettingsLoad readSettingsFile(const QString &path, const QByteArray &currentApplicationName)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failedLoad(currentApplicationName, QStringLiteral("no settings file"));
    // A folder, a device or a pipe at this path would fail, never end, or block the window.
    if (!info.isFile())
        return failedLoad(currentApplicationName, QStringLiteral("%1 is not a regular file").arg(nativePath(path)));

    const QString tooLarge = QStringLiteral("%1 is larger than 1 MiB; it cannot be a settings file and was not read")
                                 .arg(nativePath(path));
    if (info.size() > kMaxFileSize)
        return failedLoad(currentApplicationName, tooLarge);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failedLoad(currentApplicationName,
                          QStringLiteral("cannot read %1: %2").arg(nativePath(path), file.errorString()));
    // The file may have grown since it was looked at: read no more than the limit allows.
    const QByteArray contents = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return failedLoad(currentApplicationName,
                          QStringLiteral("cannot read %1: %2").arg(nativePath(path), file.errorString()));
    if (contents.size() > kMaxFileSize)
        return failedLoad(currentApplicationName, tooLarge);
    return parseSettings(contents, currentApplicationName);
}

QByteArray formatSettings(const SettingsRecord &record)
{
    auto quoted = [](const QByteArray &text) { return '"' + text + '"'; };
    const QByteArray lineEnd = "\r\n";

    QByteArray bytes;
    bytes += QByteArray::number(record.portNumber) + ',' + quoted(record.baudRate) + ',' + quoted(record.devicePassword) + ','
        + QByteArray::number(record.sampleTime) + ',' + quoted(record.applicationName) + lineEnd;
    for (std::size_t line = 1; line < kLines.size(); ++line) {
        const std::size_t firstLabel = kLines[line].firstField - FirstLabelField;
        for (std::size_t n = 0; n < kLines[line].fieldCount; ++n) {
            if (n > 0)
                bytes += ',';
            bytes += quoted(record.labels[firstLabel + n]);
        }
        bytes += lineEnd;
    }
    return bytes;
}

QString unstorableTextReason(QByteArrayView text)
{
    for (const char c : text) {
        if (c == '"')
            return QStringLiteral("a double quote cannot be stored");
        if (isLineEnd(c))
            return QStringLiteral("a line break cannot be stored");
    }
    return {};
}

QString writeSettingsFile(const QString &path, const SettingsRecord &record)
{
    auto reason = [&](const QString &why) {
        return QStringLiteral("cannot save %1: %2").arg(nativePath(path), why);
    };

    const std::pair<const QByteArray &, QString> texts[] = {
        {record.baudRate, QStringLiteral("the baud rate")},
        {record.devicePassword, QStringLiteral("the device password")},
        {record.applicationName, QStringLiteral("the application name")},
    };
    for (const auto &[text, name] : texts) {
        if (const QString why = unstorableTextReason(text); !why.isEmpty())
            return reason(QStringLiteral("%1 in %2").arg(why, name));
    }
    for (int channel = 1; channel <= Channels::kCount; ++channel) {
        if (const QString why = unstorableTextReason(record.label(channel)); !why.isEmpty())
            return reason(QStringLiteral("%1 in the label of channel %2").arg(why).arg(channel));
    }

    QSaveFile file(path);
    // Writing in place when no file can be made beside the target (a read-only folder) would
    // truncate the old file first; better to fail and keep it whole.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that every failed write shows here: a buffered QSaveFile flushes inside
    // commit() and, in Qt 6.4, puts the file in place even when that flush failed half way.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return reason(file.errorString());

    const QByteArray bytes = formatSettings(record);
    // A short write is not an error by itself; writing the rest brings out the system's reason
    // (a full disk, a file size limit).
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            const QString why = file.error() == QFileDevice::NoError ? QStringLiteral("the disk takes no more bytes")
                                                                     : file.errorString();
            file.cancelWriting();
            return reason(why);
        }
        written += qsizetype(count);
    }
    // The new bytes reach the disk under a temporary name and replace the old file only here.
    if (!file.commit())
        return reason(file.errorString());
    return {};
}
