// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A file of groups and keys in the form QSettings reads and writes as IniFormat:
//   [alarms]
//   1\high=40
//   1\deadband=0.5
// Keys are named as QSettings names them, the group first: "alarms/1/high". QSettings' escapes in
// keys ("%20") and values ("\n", "\x7f", quotes) are understood and written, so that a file
// written by either reads the same in the other.
//
// Unlike QSettings, a value is always one text, read whole: "topic=lab/oven,line2" is the text
// "lab/oven,line2", never a list. A value that QSettings reads as a text reads the same here.
//
// Lines are kept as they were read (comments, order, spacing, the line ends), except those of the
// keys set or removed, so that writing back what was read gives the same bytes.
class IniDocument
{
public:
    // Reads `bytes`. A line that is neither "[group]", "key=value" nor a comment (";" or "#"), a
    // quote left open and a value that is no UTF-8 are named in `problems`, one each, with the line
    // number; such lines are kept as they are.
    static IniDocument parse(QByteArrayView bytes, QStringList *problems = nullptr);
    QByteArray bytes() const;

    bool isEmpty() const;
    // Every key, in the order of the file, each once.
    QStringList keys() const;
    // The keys under `group`, named from there ("1/high" under "alarms"), in the order of the file.
    QStringList childKeys(QStringView group) const;
    // The value of `key` as text; nothing when the file does not hold the key. Where a key stands
    // twice, the later one counts, as in QSettings.
    // `isUtf8`, when given, says whether its bytes were UTF-8 text.
    std::optional<QString> value(QStringView key, bool *isUtf8 = nullptr) const;

    // Sets `key` to `text` where it stands, or adds it at the end of its group.
    void setValue(const QString &key, const QString &text);
    void remove(const QString &key);
    // Gives `group` exactly the keys in `values` (named from the group): the others under it go.
    void replaceGroup(const QString &group, const QMap<QString, QString> &values);

    // The text a value stands for, from the bytes after "=" to the end of its line.
    static QString decodeValue(QByteArrayView raw, bool *isUtf8 = nullptr);
    // A text as QSettings writes it after "=".
    static QByteArray encodeValue(const QString &text);
    // A key as it stands before "=" (or a group between brackets), and back.
    static QString decodeKey(QByteArrayView raw);
    static QByteArray encodeKey(QStringView key);

private:
    struct Line
    {
        QByteArray raw;  // as it stands in the file, with its line end
        QString key;     // the whole key of a "key=value" line; empty for any other line
        QByteArray value; // the bytes after "="
    };
    struct Section
    {
        QString group;     // empty: keys outside any group
        QByteArray header; // "[group]" with its line end; empty for the lines before any header
        QList<Line> lines;
    };

    struct Place
    {
        qsizetype section = -1;
        qsizetype line = -1;
    };
    Place lastPlaceOf(QStringView key) const;
    QByteArray entryLine(const Section &section, const QString &key, const QString &text,
                         QByteArrayView lineEnd) const;
    qsizetype sectionForNewKey(const QString &group);
    void endLastLine();

    // QSettings ends the lines of an INI file as the system's text files do.
#ifdef Q_OS_WIN
    static constexpr char kSystemLineEnd[] = "\r\n";
#else
    static constexpr char kSystemLineEnd[] = "\n";
#endif

    QList<Section> m_sections{Section{}};
    QByteArray m_lineEnd = kSystemLineEnd; // for lines added: the file's own, else the system's
};
