// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "settings_file.h"

#include "file_store.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The file is three short lines; anything this large is not a settings file, and reading it whole
// would only cost memory and time.
constexpr qint64 kMaxFileSize = 1024 * 1024;

// A number field's text is quoted in a failure reason; a freak one of a million digits is cut.
constexpr qsizetype kMaxQuotedNumberLength = 20;

constexpr QByteArrayView kUtf8ByteOrderMark{"\xEF\xBB\xBF"};

// The first field of each line and how many fields the line holds: 5, then 4, then 4.
struct LineShape
{
    std::size_t firstField;
    std::size_t fieldCount;
};
constexpr std::array<LineShape, 3> kLines = {{{0, 5}, {5, 4}, {9, 4}}};

enum Field : std::size_t {
    PortNumberField = 0,
    BaudRateField,
    DevicePasswordField,
    SampleTimeField,
    ApplicationNameField,
    FirstLabelField,
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlankLine(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), isBlank);
}

// The lines of the text, without their ends: CR LF, CR and LF each end a line. Blank lines carry
// no field and are left out, so that a blank line a hand editor leaves does not shift the fields.
struct TextLines
{
    QList<QByteArrayView> lines;
    bool lastEnded = true; // the last line has a line end after it
};

TextLines splitLines(QByteArrayView text)
{
    TextLines result;
    qsizetype begin = 0;
    while (begin < text.size()) {
        qsizetype end = begin;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        const QByteArrayView line = text.sliced(begin, end - begin);
        if (!isBlankLine(line)) {
            result.lines.append(line);
            result.lastEnded = end < text.size();
        }
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        begin = end + 1;
    }
    return result;
}

// The fields of one line, in order. Commas separate them; blanks before a field are skipped. A
// field that begins with a double quote runs to the next double quote (or the end of the line),
// and whatever follows it up to the next comma is dropped; an unquoted field runs to the next
// comma, without the blanks that end it. After a last comma, blanks up to the end of the whole
// text are no field.
QList<QByteArrayView> fieldsOf(QByteArrayView line, bool endsTheText)
{
    QList<QByteArrayView> fields;
    qsizetype pos = 0;
    for (;;) {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size() && !fields.isEmpty() && endsTheText)
            break;
        if (pos < line.size() && line[pos] == '"') {
            // Quotes are not escaped in this format, so the first quote closes the text.
            const qsizetype begin = pos + 1;
            qsizetype close = line.indexOf('"', begin);
            if (close < 0)
                close = line.size();
            fields.append(line.sliced(begin, close - begin));
            pos = line.indexOf(',', std::min(close + 1, line.size()));
        } else {
            const qsizetype begin = pos;
            pos = line.indexOf(',', pos);
            qsizetype end = pos < 0 ? line.size() : pos;
            // Blanks a hand editor leaves before a comma are not part of an unquoted text.
            while (end > begin && isBlank(line[end - 1]))
                --end;
            fields.append(line.sliced(begin, end - begin));
        }
        if (pos < 0)
            break;
        ++pos; // past the comma
    }
    return fields;
}

// Every text field of a record, with how a reason names it.
std::vector<std::pair<const QByteArray &, QString>> textsOf(const SettingsRecord &record)
{
    std::vector<std::pair<const QByteArray &, QString>> texts{
        {record.baudRate, QStringLiteral("the baud rate")},
        {record.devicePassword, QStringLiteral("the device password")},
        {record.applicationName, QStringLiteral("the application name")},
    };
    for (int channel = 1; channel <= Channels::kCount; ++channel)
        texts.emplace_back(record.label(channel), QStringLiteral("the label of channel %1").arg(channel));
    return texts;
}

// How a field is shown in a reason: a freak one of a million characters is cut.
QString shownField(QByteArrayView text)
{
    if (text.size() <= kMaxQuotedNumberLength)
        return QString::fromLatin1(text);
    return QString::fromLatin1(text.first(kMaxQuotedNumberLength)) + QStringLiteral("...");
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

SettingsLoad failedLoad(const QByteArray &applicationName, const QString &reason)
{
    SettingsLoad load;
    load.record.applicationName = applicationName;
    load.ok = false;
    load.failure = reason;
    return load;
}

} // namespace

QString settingsFilePath(const QString &folder, const QString &baseName)
{
    return QDir(folder).filePath(baseName + QLatin1String(".ini"));
}

SettingsLoad parseSettings(QByteArrayView contents, const QByteArray &currentApplicationName)
{
    if (contents.isEmpty())
        return failedLoad(currentApplicationName, QStringLiteral("the settings file is empty"));
    // An editor that saves in UTF-8 may put a byte-order mark in front; it is no part of the port.
    if (contents.startsWith(kUtf8ByteOrderMark))
        contents = contents.sliced(kUtf8ByteOrderMark.size());

    SettingsRecord record;
    // On a failure the application name keeps the value it holds at that moment: the caller's
    // until line 1 gives its own.
    QByteArray applicationName = currentApplicationName;
    QStringList notes;
    const TextLines text = splitLines(contents);

    std::size_t index = 0; // of the field, over all lines
    for (std::size_t line = 0; line < kLines.size(); ++line) {
        const LineShape shape = kLines[line];
        if (qsizetype(line) >= text.lines.size())
            return failedLoad(applicationName, QStringLiteral("line %1 is missing").arg(line + 1));
        const bool endsTheText = qsizetype(line) == text.lines.size() - 1 && !text.lastEnded;
        const QList<QByteArrayView> fields = fieldsOf(text.lines[qsizetype(line)], endsTheText);

        for (std::size_t n = 0; n < shape.fieldCount; ++n, ++index) {
            if (qsizetype(n) >= fields.size())
                return failedLoad(applicationName, QStringLiteral("line %1 ends after %2 of its %3 fields")
                                                       .arg(line + 1)
                                                       .arg(fields.size())
                                                       .arg(shape.fieldCount));
            const QByteArrayView field = fields[qsizetype(n)];
            switch (index) {
            case PortNumberField:
            case SampleTimeField: {
                const WholeNumber number = readWholeNumber(field);
                if (!number.fits) {
                    const QString what = index == PortNumberField ? QStringLiteral("port number")
                                                                  : QStringLiteral("sample time");
                    return failedLoad(applicationName, QStringLiteral("the %1 %2 does not fit in 16 bits")
                                                           .arg(what, shownField(number.text)));
                }
                (index == PortNumberField ? record.portNumber : record.sampleTime) = number.value;
                break;
            }
            case BaudRateField:
                record.baudRate = field.toByteArray();
                break;
            case DevicePasswordField:
                record.devicePassword = field.toByteArray();
                break;
            case ApplicationNameField:
                record.applicationName = field.toByteArray();
                applicationName = record.applicationName;
                break;
            default:
                record.labels[index - FirstLabelField] = field.toByteArray();
                break;
            }
        }

        if (const qsizetype extra = fields.size() - qsizetype(shape.fieldCount); extra > 0) {
            QStringList ignored;
            for (qsizetype n = qsizetype(shape.fieldCount); n < fields.size() && ignored.size() < 3; ++n)
                ignored << QLatin1Char('"') + shownField(fields[n]) + QLatin1Char('"');
            if (extra > ignored.size())
                ignored << QStringLiteral("...");
            notes << QStringLiteral("line %1 holds %2 fields instead of %3; ignored: %4")
                         .arg(line + 1)
                         .arg(fields.size())
                         .arg(shape.fieldCount)
                         .arg(ignored.join(QLatin1String(", ")));
        }
    }
    if (text.lines.size() > qsizetype(kLines.size()))
        notes << QStringLiteral("the file goes on after line %1; the rest is ignored").arg(kLines.size());

    for (const auto &[value, name] : textsOf(record)) {
        if (value.size() > kLongestEditableText)
            notes << QStringLiteral("%1 holds %2 characters; the settings panel keeps only the first %3")
                         .arg(name)
                         .arg(value.size())
                         .arg(kLongestEditableText);
    }

    SettingsLoad load;
    load.record = std::move(record);
    load.ok = true;
    load.notes = std::move(notes);
    return load;
}

SettingsLoad readSettingsFile(const QByteArray &path, const QByteArray &currentApplicationName)
{
    const FileStore::Contents contents = FileStore::readSmallFile(path, kMaxFileSize);
    if (contents.missing) {
        SettingsLoad load = failedLoad(currentApplicationName, QStringLiteral("no settings file"));
        load.fileMissing = true;
        return load;
    }
    if (contents.tooLarge)
        return failedLoad(currentApplicationName,
                          QStringLiteral("%1 is larger than 1 MiB; it cannot be a settings file and was not read")
                              .arg(FileStore::shown(path)));
    if (!contents.error.isEmpty())
        return failedLoad(currentApplicationName,
                          QStringLiteral("cannot read %1: %2").arg(FileStore::shown(path), contents.error));
    return parseSettings(contents.bytes, currentApplicationName);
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

QString writeSettingsFile(const QByteArray &path, const SettingsRecord &record,
                          const QList<FileStore::Replacement> &alongside)
{
    auto reason = [&](const QByteArray &file, const QString &why) {
        return QStringLiteral("cannot save %1: %2").arg(FileStore::shown(file), why);
    };

    for (const auto &[text, name] : textsOf(record)) {
        if (const QString why = unstorableTextReason(text); !why.isEmpty())
            return reason(path, QStringLiteral("%1 in %2").arg(why, name));
    }
    QList<FileStore::Replacement> files{{path, formatSettings(record)}};
    files += alongside;
    qsizetype failed = 0;
    if (const QString why = FileStore::replaceTogether(files, &failed); !why.isEmpty())
        return reason(files[failed].path, why);
    return {};
}

QString keepSettingsFileAside(const QByteArray &path, QString *keptAs)
{
    QString why;
    const QByteArray aside = FileStore::keepAside(path, &why);
    if (aside.isEmpty() && !why.isEmpty())
        return QStringLiteral("cannot keep %1 aside: %2").arg(FileStore::shown(path), why);
    if (keptAs && !aside.isEmpty())
        *keptAs = FileStore::shown(aside);
    return {};
}

void removeLeftoverSaves(const QByteArray &path)
{
    // A save writes its bytes in one piece, so what a killed save left is empty or a whole file.
    FileStore::removeLeftoverSaves(path, [](const QByteArray &contents) {
        const SettingsLoad load = parseSettings(contents, {});
        return load.ok && formatSettings(load.record) == contents;
    });
}
