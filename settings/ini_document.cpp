// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "ini_document.h"

#include "shown_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

// Uppercase digits for encodeKey's "%XX" and "%UXXXX" escapes.
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isInlineBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// The value of a hex digit in either case, or -1 for any other character; this lets callers test
// for a digit and read it in one call.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Past the line end at `pos`: CR LF, LF CR, CR or LF, as QSettings takes them.
qsizetype pastLineEnd(QByteArrayView data, qsizetype pos)
{
    if (pos >= data.size() || !isLineEnd(data[pos]))
        return pos;
    const char first = data[pos++];
    // A second line-end character counts as part of the same end only if it differs from the
    // first, so "\r\n" and "\n\r" are one end while "\n\n" is two ends.
    if (pos < data.size() && isLineEnd(data[pos]) && data[pos] != first)
        ++pos;
    return pos;
}

qsizetype endOfPhysicalLine(QByteArrayView data, qsizetype pos)
{
    while (pos < data.size() && !isLineEnd(data[pos]))
        ++pos;
    return pos;
}

// Counts line ends the way pastLineEnd groups them: "a\r\nb\n" has 2, and a quoted value that runs
// over three lines has 3, which keeps parse's line numbers in step.
int lineEndsIn(QByteArrayView text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (isLineEnd(text[i])) {
            ++count;
            i = pastLineEnd(text, i);
        } else {
            ++i;
        }
    }
    return count;
}

// The trailing run of CR/LF bytes, e.g. "\r\n" for "a=1\r\n", and empty for a last line without a
// line end; setValue and endLastLine use an empty result to decide whether a line end must be
// appended.
QByteArrayView lineEndOf(QByteArrayView raw)
{
    qsizetype end = raw.size();
    while (end > 0 && isLineEnd(raw[end - 1]))
        --end;
    return raw.sliced(end);
}

// "a//b/" is "a/b", as QSettings takes keys.
QString normalizedKey(QStringView key)
{
    // Empty parts are skipped, so "/alarms//1/" gives "alarms/1" and a key of only slashes gives
    // an empty string.
    QStringList parts;
    for (const QStringView part : key.tokenize(u'/', Qt::SkipEmptyParts))
        parts << part.toString();
    return parts.join(u'/');
}

// A key in the headerless or [General] section has an empty group and is taken as it stands, e.g.
// "alarms" + "1/high" gives "alarms/1/high".
QString joined(const QString &group, const QString &key)
{
    return normalizedKey(group.isEmpty() ? key : group + u'/' + key);
}

} // namespace

IniDocument IniDocument::parse(QByteArrayView data, QStringList *problems)
{
    IniDocument document;
    // Problems are only collected when the caller passes a list; parsing goes on the same way
    // without one.
    auto note = [&](int line, const QString &what) {
        if (problems)
            *problems << QStringLiteral("line %1 %2").arg(line).arg(what);
    };
    int lineNumber = 1;
    // The document takes the line end of its first header or key line, so that lines added later
    // match the file; blank and comment lines do not set it.
    bool lineEndKnown = false;
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype start = pos;
        qsizetype first = pos;
        while (first < data.size() && isInlineBlank(data[first]))
            ++first;

        Line line;
        qsizetype end;
        // A line of only blanks, or one that runs to the end of the data, is kept as an unkeyed
        // line.
        if (first >= data.size() || isLineEnd(data[first]) || data[first] == ';' || data[first] == '#') {
            end = pastLineEnd(data, endOfPhysicalLine(data, first)); // blank or a comment
        } else if (data[first] == '[') {
            end = pastLineEnd(data, endOfPhysicalLine(data, first));
            // The header text runs from after "[" to the physical line end; anything after "]" is
            // ignored, and without "]" the whole rest of the line is the name.
            const QByteArrayView header = data.sliced(first + 1, endOfPhysicalLine(data, first) - first - 1);
            const qsizetype close = header.indexOf(']');
            if (close < 0)
                note(lineNumber, QStringLiteral("opens a group without \"]\""));
            const QByteArray name = (close < 0 ? header : header.first(close)).trimmed().toByteArray();
            Section section;
            section.header = data.sliced(start, end - start).toByteArray();
            // "[General]" in any case holds the keys outside any group, so "[%General]" is how
            // QSettings writes a group that really is named general; for it the group is "General"
            // with only the "%" removed.
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.group.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section.group = QString::fromLatin1(name.sliced(1));
            else
                section.group = normalizedKey(decodeKey(name));
            if (!lineEndKnown && section.header.size() > 0 && !lineEndOf(section.header).isEmpty()) {
                document.m_lineEnd = lineEndOf(section.header).toByteArray();
                lineEndKnown = true;
            }
            document.m_sections.append(section);
            lineNumber += lineEndsIn(section.header);
            pos = end;
            continue;
        } else {
            // A key and its value: like QSettings, a quoted text may run over line ends, a
            // backslash takes the character after it, and ";" outside quotes ends the value.
            bool inQuotes = false;
            // Only the first "=" outside quotes splits key from value, so "a=b=c" is key "a" with
            // value "b=c".
            qsizetype equals = -1;
            qsizetype i = first;
            for (; i < data.size(); ++i) {
                const char c = data[i];
                // A quote toggles anywhere on the line, in the key as well, and while it is open,
                // line ends, ";" and "=" are all taken as text.
                if (c == '"') {
                    inQuotes = !inQuotes;
                } else if (c == '\\') {
                    // The character after it is taken as it is; an escaped line end may be two.
                    if (i + 1 < data.size()) {
                        const qsizetype after = pastLineEnd(data, i + 1);
                        // Leaves `i` one before the next unread byte for the loop's ++i: "\\" then
                        // "\r\n" skips all three bytes, and "\\x" skips two.
                        i = (after > i + 1 ? after : i + 2) - 1;
                    }
                } else if (inQuotes) {
                    continue;
                } else if (c == '=' && equals < 0) {
                    equals = i;
                } else if (isLineEnd(c) || c == ';') {
                    break;
                }
            }
            // The value stops before a line end or ";", or at the end of the data.
            const qsizetype valueEnd = std::min(i, data.size());
            // The rest of the physical line, such as a ";" comment, and its line end go into raw
            // but not into value.
            end = pastLineEnd(data, endOfPhysicalLine(data, valueEnd));
            if (inQuotes)
                note(lineNumber, QStringLiteral("opens a quote that is never closed; the rest of the file is its value"));
            if (equals < 0) {
                note(lineNumber, QStringLiteral("is neither [group], key=value nor a comment"));
            } else {
                const QString inGroup = normalizedKey(decodeKey(data.sliced(first, equals - first).trimmed()));
                // The last section is the one being filled; before any header it is the initial
                // headerless section, whose group is empty, so last() always exists.
                const QString key = joined(document.m_sections.last().group, inGroup);
                if (inGroup.isEmpty()) {
                    note(lineNumber, QStringLiteral("holds a value without a key"));
                } else {
                    line.key = key;
                    line.value = data.sliced(equals + 1, valueEnd - equals - 1).toByteArray();
                    bool isUtf8 = true;
                    // Decoded only to learn whether the bytes are UTF-8; the value keeps its raw
                    // bytes and is decoded again on each read.
                    decodeValue(line.value, &isUtf8);
                    if (!isUtf8)
                        note(lineNumber, QStringLiteral("holds a value of %1 that is no UTF-8 text").arg(shownText(key)));
                }
            }
        }
        // Every line is stored with its exact bytes, including lines named in problems, so that
        // bytes() gives back the input unchanged.
        line.raw = data.sliced(start, end - start).toByteArray();
        if (!lineEndKnown && !lineEndOf(line.raw).isEmpty() && !line.key.isEmpty()) {
            document.m_lineEnd = lineEndOf(line.raw).toByteArray();
            lineEndKnown = true;
        }
        lineNumber += lineEndsIn(line.raw);
        // Comments and blank lines after a header stay in that header's section, so a new key
        // lands before the next header.
        document.m_sections.last().lines.append(std::move(line));
        pos = end;
    }
    return document;
}

// The first section's header is empty, so lines before any header come out first, followed by each
// header with its lines.
QByteArray IniDocument::bytes() const
{
    QByteArray result;
    for (const Section &section : m_sections) {
        result += section.header;
        for (const Line &line : section.lines)
            result += line.raw;
    }
    return result;
}

bool IniDocument::isEmpty() const
{
    return keys().isEmpty();
}

// A key written twice appears once, at its first place in the file.
QStringList IniDocument::keys() const
{
    QStringList result;
    for (const Section &section : m_sections) {
        for (const Line &line : section.lines) {
            if (!line.key.isEmpty() && !result.contains(line.key))
                result << line.key;
        }
    }
    return result;
}

QStringList IniDocument::childKeys(QStringView group) const
{
    // The prefix keeps a match to whole parts: "alarms/" does not match "alarmsX/high".
    const QString prefix = normalizedKey(group) + u'/';
    QStringList result;
    for (const QString &key : keys()) {
        if (key.startsWith(prefix))
            result << key.sliced(prefix.size());
    }
    return result;
}

std::optional<QString> IniDocument::value(QStringView key, bool *isUtf8) const
{
    // lastPlaceOf returns -1 for a missing key; otherwise the later of several copies wins.
    const Place place = lastPlaceOf(key);
    if (place.section < 0)
        return std::nullopt;
    return decodeValue(m_sections[place.section].lines[place.line].value, isUtf8);
}

IniDocument::Place IniDocument::lastPlaceOf(QStringView key) const
{
    const QString wanted = normalizedKey(key);
    Place place;
    for (qsizetype s = 0; s < m_sections.size(); ++s) {
        const QList<Line> &lines = m_sections[s].lines;
        for (qsizetype l = 0; l < lines.size(); ++l) {
            // No early exit: the scan runs to the end so that the last match is the one kept.
            if (lines[l].key == wanted)
                place = {s, l};
        }
    }
    return place;
}

QByteArray IniDocument::entryLine(const Section &section, const QString &key, const QString &text,
                                  QByteArrayView lineEnd) const
{
    // Requires the key to start with the section's group and a slash: in [alarms], "alarms/1/high"
    // becomes "1/high", which encodeKey writes as "1\high".
    const QString inSection = section.group.isEmpty() ? key : key.sliced(section.group.size() + 1);
    return encodeKey(inSection) + '=' + encodeValue(text) + lineEnd.toByteArray();
}

void IniDocument::setValue(const QString &rawKey, const QString &text)
{
    const QString key = normalizedKey(rawKey);
    if (key.isEmpty())
        return;
    // An existing key is rewritten in place rather than moved to the end of its group.
    const Place place = lastPlaceOf(key);
    if (place.section >= 0) {
        // Earlier copies of the key would only mislead whoever reads the file next.
        for (qsizetype s = 0; s <= place.section; ++s) {
            QList<Line> &lines = m_sections[s].lines;
            // The place's own section is scanned only up to the line before the kept copy, and
            // backwards, so that removeAt does not shift lines not yet checked.
            for (qsizetype l = (s == place.section ? place.line : lines.size()) - 1; l >= 0; --l) {
                if (lines[l].key == key)
                    lines.removeAt(l);
            }
        }
        // Removals in the kept copy's section shift its index, so the place is looked up again.
        const Place kept = lastPlaceOf(key);
        Line &line = m_sections[kept.section].lines[kept.line];
        // The new line takes over the old line's line end, even an empty one at the end of the
        // file.
        const QByteArray lineEnd = lineEndOf(line.raw).toByteArray();
        line.raw = entryLine(m_sections[kept.section], key, text, lineEnd);
        line.value = encodeValue(text);
        return;
    }

    // Only the first part of a key names its group: "alarms/1/high" goes under [alarms] as
    // "1\high", while "name" goes to the keys outside any group.
    const qsizetype slash = key.indexOf(u'/');
    const QString group = slash < 0 ? QString() : key.first(slash);
    const qsizetype s = sectionForNewKey(group);
    QList<Line> &lines = m_sections[s].lines;
    // After the group's last key, or its last line that is not blank.
    qsizetype at = 0;
    // Trailing blank lines stay after the new key and keep apart the group and the next header.
    for (qsizetype l = 0; l < lines.size(); ++l) {
        if (!lines[l].key.isEmpty() || !lines[l].raw.trimmed().isEmpty())
            at = l + 1;
    }
    // A last line without a line end gets one first, or the new line would join it.
    if (at > 0 && lineEndOf(lines[at - 1].raw).isEmpty())
        lines[at - 1].raw += m_lineEnd;
    else if (at == 0 && !m_sections[s].header.isEmpty() && lineEndOf(m_sections[s].header).isEmpty())
        m_sections[s].header += m_lineEnd;
    Line line;
    line.key = key;
    line.value = encodeValue(text);
    line.raw = entryLine(m_sections[s], key, text, m_lineEnd);
    lines.insert(at, std::move(line));
}

qsizetype IniDocument::sectionForNewKey(const QString &group)
{
    // Section 0 is left out of this search because it has no header; where a group heads two
    // sections, new keys go to the later one.
    for (qsizetype s = m_sections.size() - 1; s >= 1; --s) {
        if (m_sections[s].group == group)
            return s;
    }
    const bool headerless = m_sections.size() == 1;
    const bool hasKeys = std::any_of(m_sections[0].lines.cbegin(), m_sections[0].lines.cend(),
                                     [](const Line &line) { return !line.key.isEmpty(); });
    // Only when the file has no headers at all and already keeps keys at its top; otherwise such
    // keys get a [General] section.
    if (group.isEmpty() && headerless && hasKeys)
        return 0; // a file without groups: its keys stand at the top, as they always did

    Section section;
    section.group = group;
    // A group named general in any case is written "%general" so it is not read back as [General];
    // other names are escaped like keys.
    const QByteArray name = group.isEmpty() ? QByteArray("General")
                            : group.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0
                                ? '%' + group.toLatin1()
                                : encodeKey(group);
    section.header = '[' + name + ']' + m_lineEnd;
    // Inserting at 1 puts [General] right after the headerless lines and before every named group.
    if (group.isEmpty()) {
        // QSettings writes the keys outside any group first.
        m_sections.insert(1, section);
        // If named groups follow, a blank line ends [General] before the next header.
        if (m_sections.size() > 2)
            m_sections[1].lines.append(Line{m_lineEnd, {}, {}});
        return 1;
    }
    // The last line gets a line end first, so that the check below and the new header start on a
    // fresh line.
    endLastLine();
    // A blank line separates the new group from the one before it, unless the file is empty or
    // already ends with one.
    if (!bytes().isEmpty() && !bytes().endsWith(m_lineEnd + m_lineEnd))
        m_sections.last().lines.append(Line{m_lineEnd, {}, {}});
    m_sections.append(section);
    return m_sections.size() - 1;
}

void IniDocument::endLastLine()
{
    // Walks back to the last section that holds anything; an empty headerless first section is
    // passed over.
    for (qsizetype s = m_sections.size() - 1; s >= 0; --s) {
        Section &section = m_sections[s];
        if (!section.lines.isEmpty()) {
            if (lineEndOf(section.lines.last().raw).isEmpty())
                section.lines.last().raw += m_lineEnd;
            return;
        }
        if (!section.header.isEmpty()) {
            if (lineEndOf(section.header).isEmpty())
                section.header += m_lineEnd;
            return;
        }
    }
}

void IniDocument::remove(const QString &rawKey)
{
    // Every copy of the key goes, in all sections; headers, comments and blank lines stay, even in
    // a group left without keys.
    const QString key = normalizedKey(rawKey);
    for (Section &section : m_sections)
        section.lines.removeIf([&](const Line &line) { return line.key == key; });
}

void IniDocument::replaceGroup(const QString &group, const QMap<QString, QString> &values)
{
    const QString prefix = normalizedKey(group);
    // Keys under the group that are missing from `values` are removed first; the rest are then
    // set, which updates existing keys in place and appends new ones.
    for (const QString &key : childKeys(prefix)) {
        if (!values.contains(key))
            remove(prefix + u'/' + key);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setValue(prefix + u'/' + it.key(), it.value());
}

QString IniDocument::decodeValue(QByteArrayView raw, bool *isUtf8)
{
    QString text;
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    bool quoted = false;
    bool inQuotes = false;
    qsizetype i = 0;
    qsizetype keepFrom = 0; // trailing blanks before here are part of the text
    // Only spaces and tabs count as blanks here, at the start of the value and after a closing
    // quote.
    auto skipBlanks = [&] {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
    };
    skipBlanks();
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            // A backslash as the last byte is dropped.
            if (++i >= raw.size())
                break;
            const char escaped = raw[i++];
            switch (escaped) {
            case 'a': text += u'\a'; break;
            case 'b': text += u'\b'; break;
            case 'f': text += u'\f'; break;
            case 'n': text += u'\n'; break;
            case 'r': text += u'\r'; break;
            case 't': text += u'\t'; break;
            case 'v': text += u'\v'; break;
            case '"': case '?': case '\'': case '\\': text += QLatin1Char(escaped); break;
            case 'x': {
                if (i >= raw.size() || hexValue(raw[i]) < 0)
                    break;
                char16_t code = 0;
                // The escape reads every hex digit that follows, which is why encodeValue escapes
                // a hex digit written right after "\x" or "\0".
                for (; i < raw.size() && hexValue(raw[i]) >= 0; ++i)
                    code = char16_t(code * 16 + hexValue(raw[i]));
                text += QChar(code);
                break;
            }
            // A backslash before a line end joins the lines: the line end (one or a pair) is
            // dropped.
            case '\n':
            case '\r':
                // A line continued on the next.
                if (i < raw.size() && isLineEnd(raw[i]) && raw[i] != escaped)
                    ++i;
                break;
            default:
                if (escaped >= '0' && escaped <= '7') {
                    char16_t code = char16_t(escaped - '0');
                    for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '7'; ++i)
                        code = char16_t(code * 8 + (raw[i] - '0'));
                    text += QChar(code);
                }
                break; // any other character after a backslash is dropped, as QSettings does
            }
            // Text made by an escape is never trimmed: "x \x20 " has trailing blank trimming stop
            // after the escaped space, giving "x" and two spaces.
            keepFrom = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            // After a closing quote, blanks up to the next text are skipped, and the quoted text
            // so far is protected from trimming.
            if (!inQuotes) {
                skipBlanks();
                keepFrom = text.size();
            }
        } else {
            // A comma is part of the text: this is where QSettings would cut a list.
            qsizetype j = i + 1;
            // Plain bytes are decoded as one run up to the next backslash or quote; both are
            // ASCII, so a valid UTF-8 sequence is never split.
            while (j < raw.size() && raw[j] != '\\' && raw[j] != '"')
                ++j;
            text += fromUtf8(raw.sliced(i, j - i));
            i = j;
        }
    }
    // Trailing blanks are trimmed only if no quote appeared anywhere in the value.
    if (!quoted) {
        qsizetype end = text.size();
        while (end > keepFrom && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
            --end;
        text.truncate(end);
    }
    if (isUtf8)
        *isUtf8 = !fromUtf8.hasError();

    // QSettings' marks for values that are no plain text.
    if (text.startsWith(QLatin1String("@@")))
        return text.sliced(1);
    // 11 is the length of "@ByteArray("; what it wraps is returned as text.
    if (text.startsWith(QLatin1String("@ByteArray(")) && text.endsWith(u')'))
        return text.sliced(11).chopped(1);
    if (text == QLatin1String("@Invalid()"))
        return {};
    return text;
}

QByteArray IniDocument::encodeValue(const QString &plain)
{
    // QSettings marks a text that begins with "@" so that it is not taken for one of its marks.
    const QString text = plain.startsWith(u'@') ? u'@' + plain : plain;
    QByteArray result;
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // These characters force quotes around the whole value, since QSettings would cut it at
        // them unquoted.
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        // After "\x.." or "\0" a hex digit would be read as part of the escape.
        if (escapeNextIfHex && c < 0x80 && hexValue(char(c)) >= 0) {
            result += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case u'\0': result += "\\0"; escapeNextIfHex = true; break;
        case u'\a': result += "\\a"; break;
        case u'\b': result += "\\b"; break;
        case u'\f': result += "\\f"; break;
        case u'\n': result += "\\n"; break;
        case u'\r': result += "\\r"; break;
        case u'\t': result += "\\t"; break;
        case u'\v': result += "\\v"; break;
        case u'"':
        case u'\\':
            result += '\\';
            result += char(c);
            break;
        default:
            // Any other control character becomes a short hex escape, e.g. 0x1B gives "\x1b".
            if (c <= 0x1F) {
                result += "\\x" + QByteArray::number(c, 16);
                escapeNextIfHex = true;
            } else {
                result += toUtf8(QStringView(&qc, 1));
            }
        }
    }
    // decodeValue trims unquoted blanks at either end, so a leading or trailing space requires
    // quotes; tabs are already escaped.
    if (needsQuotes || result.startsWith(' ') || result.endsWith(' '))
        result = '"' + result + '"';
    return result;
}

QString IniDocument::decodeKey(QByteArrayView raw)
{
    const QString decoded = QString::fromUtf8(raw);
    QString result;
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar c = decoded[i];
        // In keys and group names, QSettings writes "/" as a backslash, so "1\high" becomes
        // "1/high".
        if (c == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        // A "%" at the very end is kept as it stands.
        if (c != u'%' || i == decoded.size() - 1) {
            result += c;
            ++i;
            continue;
        }
        qsizetype digitsAt = i + 1;
        int digits = 2;
        // "%UXXXX" carries four hex digits and "%XX" two: "%20" gives a space, "%U20AC" gives the
        // euro sign.
        if (decoded[digitsAt] == u'U') {
            ++digitsAt;
            digits = 4;
        }
        bool ok = false;
        const ushort code = digitsAt + digits <= decoded.size()
                                ? QStringView(decoded).sliced(digitsAt, digits).toUShort(&ok, 16)
                                : 0;
        // Too few characters or digits that do not parse leave the "%" as text and read on from
        // the next character.
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = digitsAt + digits;
    }
    return result;
}

QByteArray IniDocument::encodeKey(QStringView key)
{
    QByteArray result;
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            result += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                   || c == u'-' || c == u'.') {
            result += char(c);
        } else if (c <= 0xFF) {
            result += '%';
            result += kHexDigits[c / 16];
            result += kHexDigits[c % 16];
        } else {
            // Larger code units take four digits: U+20AC gives "%U20AC".
            result += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                result += kHexDigits[(c >> shift) & 0xF];
        }
    }
    return result;
}
