// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "settings/companion_file.h"
#include "settings/ini_document.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The companion file's form: keys and values as QSettings writes them, each value one text.
class TestIniDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesAreReadWhole_data();
    void valuesAreReadWhole();
    void textsQSettingsWritesReadTheSame_data();
    void textsQSettingsWritesReadTheSame();
    void groupsAndKeysAsQSettingsNamesThem();
    void unchangedFileKeepsItsBytes();
    void setValueChangesOnlyItsLine();
    void replaceGroupKeepsTheOtherGroups();
    void problemsAreNamedWithTheirLine();
    void companionFileThatCannotBeReadIsNeverReplaced();

private:
    // Returns an empty path if the file cannot be opened or is written short, which a later open
    // or QSettings read would then expose.
    QString writeFile(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

QString TestIniDocument::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestIniDocument::valuesAreReadWhole_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("text");

    // QSettings would read an unquoted comma as a list; here the value stays one text, the blank
    // after the comma included.
    QTest::newRow("comma") << QByteArray("topic=lab/oven,line2") << "lab/oven,line2";
    QTest::newRow("comma and blank") << QByteArray("topic=lab/oven, line2") << "lab/oven, line2";
    QTest::newRow("quoted comma") << QByteArray("topic=\"lab/oven,line2\"") << "lab/oven,line2";
    QTest::newRow("two quoted parts") << QByteArray("topic=\"a\", \"b\"") << "a, b";
    QTest::newRow("trailing comma") << QByteArray("topic=pw,") << "pw,";
    // Blanks around the key and an unquoted value are trimmed; quoted ones stay.
    QTest::newRow("blanks around") << QByteArray("topic =  lab  ") << "lab";
    QTest::newRow("quoted blanks kept") << QByteArray("topic=\" lab \"") << " lab ";
    QTest::newRow("escapes") << QByteArray("topic=a\\tb\\\\c\\\"d") << "a\tb\\c\"d";
    // The escape takes every hex digit that follows it, so "7f62" is one character, not 0x7f
    // followed by "62".
    QTest::newRow("hex escape runs on over hex digits") << QByteArray("topic=a\\x7f62") << QStringLiteral("a\u7f62");
    QTest::newRow("semicolon ends the value") << QByteArray("topic=lab ; a note") << "lab";
    QTest::newRow("quoted semicolon") << QByteArray("topic=\"lab;oven\"") << "lab;oven";
    QTest::newRow("UTF-8") << QByteArray("topic=Halle \xc3\xa4") << QStringLiteral("Halle \u00e4");
    // A leading "@" is written doubled, and reading undoes that.
    QTest::newRow("doubled at sign") << QByteArray("topic=@@home") << "@home";
    QTest::newRow("empty") << QByteArray("topic=") << "";
}

void TestIniDocument::valuesAreReadWhole()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    // The line is wrapped in a group so that the key reads as "publish/topic".
    const IniDocument document = IniDocument::parse("[publish]\n" + line + '\n');
    QCOMPARE(document.value(u"publish/topic").value_or(QStringLiteral("<none>")), text);
}

void TestIniDocument::textsQSettingsWritesReadTheSame_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << "lab/oven";
    QTest::newRow("comma") << "lab/oven,line2";
    QTest::newRow("semicolon and equals") << "a;b=c";
    QTest::newRow("blanks at the ends") << "  padded  ";
    QTest::newRow("quotes and backslashes") << "say \"hi\" C:\\lab\\";
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x01" "d\x7f");
    // The character after NUL is also a hex digit, so reading must end the escape where writing
    // ended it.
    QTest::newRow("NUL then a hex digit") << QString::fromUtf16(u"a\u0000" "f");
    QTest::newRow("beyond Latin-1") << QStringLiteral("\u6e29\u5ea6 \U0001F321");
    QTest::newRow("at sign") << "@home";
    QTest::newRow("empty") << "";
}

void TestIniDocument::textsQSettingsWritesReadTheSame()
{
    QFETCH(QString, text);
    const QString path = m_dir.filePath(QStringLiteral("oracle.conf"));
    // Removed so each row starts from a file holding only its own value.
    QFile::remove(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        // The inner scope ends the QSettings object, which writes the file before it is read
        // below.
        settings.setValue(QStringLiteral("publish/topic"), text);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // First direction: what QSettings wrote, the parser reads as the same text.
    QCOMPARE(IniDocument::parse(written).value(u"publish/topic"), text);

    // And what is written here, QSettings reads back.
    IniDocument ours;
    ours.setValue(QStringLiteral("publish/topic"), text);
    const QString oursPath = writeFile(QStringLiteral("ours.conf"), ours.bytes());
    QSettings settings(oursPath, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("publish/topic")).toString(), text);
    // Beyond reading back, the bytes must match, so a file written here looks no different from
    // one QSettings wrote.
    QCOMPARE(ours.bytes(), written); // the very bytes QSettings writes
}

void TestIniDocument::groupsAndKeysAsQSettingsNamesThem()
{
    // "[General]" holds top-level keys, a backslash in a key separates its parts, and "%20" stands
    // for a blank, as QSettings writes them.
    const QByteArray bytes = "[General]\nname=oven\n\n[alarms]\n1\\high=40\n1\\deadband=0.5\n\n"
                             "[record]\nenabled=no\n\n[odd%20group]\nkey%20one=1\n";
    const IniDocument document = IniDocument::parse(bytes);
    // Keys come in the order they stand in the file, "General/" dropped.
    QCOMPARE(document.keys(), (QStringList{"name", "alarms/1/high", "alarms/1/deadband", "record/enabled",
                                           "odd group/key one"}));
    // The group's name is cut off and everything below it kept, deeper parts included.
    QCOMPARE(document.childKeys(u"alarms"), (QStringList{"1/high", "1/deadband"}));
    QCOMPARE(document.value(u"alarms/1/high"), QStringLiteral("40"));
    QCOMPARE(document.value(u"name"), QStringLiteral("oven"));
    // An absent key gives an empty optional, not an empty text.
    QVERIFY(!document.value(u"alarms/2/high"));

    // The same keys as QSettings sees them in the same file.
    const QString path = writeFile(QStringLiteral("groups.conf"), bytes);
    QSettings settings(path, QSettings::IniFormat);
    QStringList theirs = settings.allKeys();
    QStringList ours = document.keys();
    // Sorted on both sides, since only the set of keys has to match, not the order QSettings lists
    // them in.
    theirs.sort();
    ours.sort();
    QCOMPARE(ours, theirs);

    // Keys this side adds, QSettings finds where it would have put them.
    IniDocument added;
    added.setValue(QStringLiteral("alarms/1/high"), QStringLiteral("40"));
    added.setValue(QStringLiteral("alarms/1/deadband"), QStringLiteral("0.5"));
    added.setValue(QStringLiteral("record/enabled"), QStringLiteral("false"));
    // Lines end as QSettings ends them on this system.
    QByteArray expected("[alarms]\n1\\high=40\n1\\deadband=0.5\n\n[record]\nenabled=false\n");
#ifdef Q_OS_WIN
    expected.replace("\n", "\r\n");
#endif
    QCOMPARE(added.bytes(), expected);
}

void TestIniDocument::unchangedFileKeepsItsBytes()
{
    // A hand-written file: comments with ";" and "#", blanks around "=", a note after a value, a
    // quoted line break, CRLF endings and no final line end.
    const QByteArray bytes = "; written by hand\r\n[publish]\r\nurl = mqtt://lab  ; the hall broker\r\n"
                             "topic=\"a\nb\"\r\n\r\n# old\r\n[record]\r\nenabled=on";
    QStringList problems;
    const IniDocument document = IniDocument::parse(bytes, &problems);
    // Only parsed, never changed, so the bytes come out exactly as they went in.
    QCOMPARE(document.bytes(), bytes);
    QCOMPARE(problems, QStringList());
    // The note after ";" and the blanks before it are not part of the value.
    QCOMPARE(document.value(u"publish/url"), QStringLiteral("mqtt://lab"));
    QCOMPARE(document.value(u"publish/topic"), QStringLiteral("a\nb"));
    QCOMPARE(document.value(u"record/enabled"), QStringLiteral("on"));
}

void TestIniDocument::setValueChangesOnlyItsLine()
{
    IniDocument document = IniDocument::parse("; mine\r\n[publish]\r\nurl=mqtt://lab\r\ntopic=old\r\n\r\n"
                                              "[record]\r\nenabled=on");
    // A value with a comma is written quoted, so it reads back whole.
    document.setValue(QStringLiteral("publish/topic"), QStringLiteral("new,er"));
    document.setValue(QStringLiteral("record/enabled"), QStringLiteral("false"));
    // A new key in an existing group goes after that group's last key, before the blank line.
    document.setValue(QStringLiteral("publish/username"), QStringLiteral("ann"));
    // A new group is added at the end after a blank line, and its lines end in the CRLF the file
    // already uses.
    document.setValue(QStringLiteral("alarms/1/high"), QStringLiteral("40"));
    QCOMPARE(document.bytes(), QByteArray("; mine\r\n[publish]\r\nurl=mqtt://lab\r\ntopic=\"new,er\"\r\n"
                                          "username=ann\r\n\r\n[record]\r\nenabled=false\r\n\r\n[alarms]\r\n"
                                          "1\\high=40\r\n"));

    // A key that stood twice stands once, where the one that counted stood.
    document = IniDocument::parse("[a]\nk=1\nk=2\nm=3\n");
    document.setValue(QStringLiteral("a/k"), QStringLiteral("4"));
    QCOMPARE(document.bytes(), QByteArray("[a]\nk=4\nm=3\n"));
}

void TestIniDocument::replaceGroupKeepsTheOtherGroups()
{
    IniDocument document = IniDocument::parse("[publish]\nurl=mqtt://lab\n\n[alarms]\n1\\high=40\n2\\low=3\n");
    // Keys of the group that are not given, such as "2/low", are dropped; the given ones are
    // written in the order given.
    document.replaceGroup(QStringLiteral("alarms"), {{QStringLiteral("1/high"), QStringLiteral("41")},
                                                     {QStringLiteral("3/high"), QStringLiteral("7")}});
    QCOMPARE(document.bytes(), QByteArray("[publish]\nurl=mqtt://lab\n\n[alarms]\n1\\high=41\n3\\high=7\n"));
}

void TestIniDocument::problemsAreNamedWithTheirLine()
{
    QStringList problems;
    const QByteArray bytes = "[publish]\nurl=mqtt://lab\nthis is no key\n[record\nenabled=\"yes\n";
    const IniDocument document = IniDocument::parse(bytes, &problems);
    // Each problem names its line, counted from 1; an unclosed quote takes everything after it.
    QCOMPARE(problems, (QStringList{"line 3 is neither [group], key=value nor a comment",
                                    "line 4 opens a group without \"]\"",
                                    "line 5 opens a quote that is never closed; the rest of the file is its value"}));
    QCOMPARE(document.bytes(), bytes); // kept, so that a save loses nothing

    problems.clear();
    // 0xff never occurs in UTF-8, so the value cannot be read as text.
    IniDocument::parse("[publish]\ntopic=\xff\n", &problems);
    QCOMPARE(problems, QStringList{"line 2 holds a value of publish/topic that is no UTF-8 text"});
}

void TestIniDocument::companionFileThatCannotBeReadIsNeverReplaced()
{
    // A folder with a settings name: it exists, but reading it as a file fails.
    const QString folder = m_dir.filePath(QStringLiteral("a-folder.conf"));
    QVERIFY(QDir().mkpath(folder));
    const CompanionFile::Reading reading = CompanionFile::read(QFile::encodeName(folder));
    // The path is there, so the failure is reported as unreadable rather than missing.
    QVERIFY(!reading.missing);
    QVERIFY(!reading.unreadable.isEmpty());
    QCOMPARE(reading.problems.size(), 1);
    // Writing is refused with a reason instead of putting a file where something unreadable
    // stands.
    const QString why = CompanionFile::writeGroups(QFile::encodeName(folder), {{QStringLiteral("alarms"), {}}});
    QVERIFY2(why.contains(u"cannot be read"), qPrintable(why));
    QVERIFY(QFileInfo(folder).isDir());

    const QString path = writeFile(QStringLiteral("kept.conf"), "[publish]\nurl=mqtt://lab ; mine\n");
    // A readable file only gains the new group; its own line, note included, is left as it was.
    QVERIFY(CompanionFile::writeGroups(QFile::encodeName(path), {{QStringLiteral("alarms"),
                                                                  {{QStringLiteral("1/high"), QStringLiteral("40")}}}})
                .isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[publish]\nurl=mqtt://lab ; mine\n\n[alarms]\n1\\high=40\n"));
}

QTEST_GUILESS_MAIN(TestIniDocument)
#include "tst_ini_document.moc"
