// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

#include <functional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

// Registers SettingsRecord with Qt's meta-type system, so QTest::addColumn<SettingsRecord> and
// QFETCH can carry whole records as data-driven test columns.
Q_DECLARE_METATYPE(SettingsRecord)

// Lets QCOMPARE show both records when they differ.
char *toString(const SettingsRecord &r)
{
    // Text fields are percent-encoded, so NUL, quote, line-end and 8-bit bytes show as readable
    // %XX sequences when QCOMPARE prints two differing records.
    QByteArray text = "port=" + QByteArray::number(r.portNumber) + " baud=" + r.baudRate.toPercentEncoding()
        + " password=" + r.devicePassword.toPercentEncoding() + " sampleTime=" + QByteArray::number(r.sampleTime)
        + " application=" + r.applicationName.toPercentEncoding();
    // Labels are reached through label(n), which counts channels from 1; the loop therefore runs
    // from 1 to Channels::kCount inclusive.
    for (int n = 1; n <= Channels::kCount; ++n)
        text += " label" + QByteArray::number(n) + "=" + r.label(n).toPercentEncoding();
    // QTest deletes the returned string with delete[] after printing it, and qstrdup allocates
    // with new[]. Returning text.constData() directly would point into a buffer that is freed when
    // text goes out of scope.
    return qstrdup(text.constData());
}

namespace {

const QByteArray kCurrentUcApp = "CURRENT";

// Thirteen fields over three CR LF lines: five settings, then four labels twice. The rows below
// check that formatSettings writes exactly these bytes for SettingsRecord{} and that parseSettings
// reads them back as SettingsRecord{}.
const QByteArray kDefaultFile = "1,\"9600\",\"-\",0,\"KVD7351\"\r\n"
                                "\"MyLabel1\",\"MyLabel2\",\"MyLabel3\",\"MyLabel4\"\r\n"
                                "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"MyLabel8\"\r\n";

// Label lines that read as the default labels, for cases about line 1.
const QByteArray kDefaultLabelLines = "\"MyLabel1\",\"MyLabel2\",\"MyLabel3\",\"MyLabel4\"\r\n"
                                      "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"MyLabel8\"\r\n";

// Starts from a default-constructed record and applies change, so each row states only the fields
// that differ from the defaults.
SettingsRecord recordWith(const std::function<void(SettingsRecord &)> &change)
{
    SettingsRecord record;
    change(record);
    return record;
}

// The record a failed load must yield: every field at its default except the application name,
// which is set to ucApp.
SettingsRecord defaultsWithUcApp(const QByteArray &ucApp)
{
    return recordWith([&](SettingsRecord &r) { r.applicationName = ucApp; });
}

// A failed open returns a marker instead of an empty array, so an unreadable file shows in
// QCOMPARE output as a distinct value rather than as an empty file.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// True only when the open succeeds and every byte is written. Truncate drops whatever longer
// contents the file held before.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// Each private slot is one test; a slot named with _data fills the rows that QTest feeds, one at a
// time, to the slot of the same name without that suffix.
class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void settingsPathIsDirectoryBaseNameAndIni_data();
    void settingsPathIsDirectoryBaseNameAndIni();

    // The tests from here to whatIsNotTakenIsNoted call parseSettings on bytes in memory, so no
    // file system is involved.
    void readsFields_data();
    void readsFields();
    void readsNumberFields_data();
    void readsNumberFields();
    void whatIsNotTakenIsNoted_data();
    void whatIsNotTakenIsNoted();
    void failureGivesDefaultsAndUcAppAsItStood_data();
    void failureGivesDefaultsAndUcAppAsItStood();
    void junkNeverCrashesAndFailsCleanly();

    // These tests go through readSettingsFile, covering the file-level failures that parseSettings
    // cannot see.
    void missingFileGivesDefaultsAndKeepsUcApp();
    void fileLargerThanOneMebibyteIsRefused();
    void unreadablePathGivesReason_data();
    void unreadablePathGivesReason();

    // These tests cover formatSettings and writeSettingsFile, and check what is left on disk after
    // both a good save and a refused or failed one.
    void writesExactBytesThatReadBackEqual_data();
    void writesExactBytesThatReadBackEqual();
    void everyStorableByteSurvivesWriteAndRead();
    void textTheFileCannotStoreIsRefused_data();
    void textTheFileCannotStoreIsRefused();
    void failedWriteGivesReasonAndKeepsOldFile_data();
    void failedWriteGivesReasonAndKeepsOldFile();
#ifdef Q_OS_UNIX
    // Unix only, because the test creates its file through POSIX open using a raw byte name.
    void fileWhoseNameIsNoUtf8IsReadAndReplaced();
#endif
};

void TestSettingsFile::settingsPathIsDirectoryBaseNameAndIni_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "/opt/monitor" << "instrument-monitor" << "/opt/monitor/instrument-monitor.ini";
    // A trailing separator on the directory must not produce a doubled slash in the result.
    QTest::newRow("directory with trailing separator") << "/opt/monitor/" << "lab2" << "/opt/monitor/lab2.ini";
    // ".ini" is appended after the whole base name; it does not replace the part after the dot.
    QTest::newRow("dot in the base name") << "/opt/monitor" << "monitor.v2" << "/opt/monitor/monitor.v2.ini";
    QTest::newRow("blank in the directory") << "/home/u/My Tools" << "m" << "/home/u/My Tools/m.ini";
}

void TestSettingsFile::settingsPathIsDirectoryBaseNameAndIni()
{
    QFETCH(QString, directory);
    QFETCH(QString, baseName);
    QFETCH(QString, expected);

    QCOMPARE(settingsFilePath(directory, baseName), expected);
}

void TestSettingsFile::readsFields_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<SettingsRecord>("expected");

    // The record that most rows below encode in differing layouts; each of those rows must read
    // back to exactly this record.
    const SettingsRecord sample = recordWith([](SettingsRecord &r) {
        r.portNumber = 3;
        r.baudRate = "19200";
        r.devicePassword = "pw";
        r.sampleTime = 60;
        r.applicationName = "APP";
        r.labels = {"A", "B", "C", "D", "E", "F", "G", "H"};
    });

    // Reading kDefaultFile gives SettingsRecord{}, which pins the defaults to port 1, baud "9600",
    // password "-", sample time 0, application "KVD7351" and labels MyLabel1 to MyLabel8.
    QTest::newRow("default file") << kDefaultFile << SettingsRecord{};
    QTest::newRow("CR LF line ends")
        << QByteArray("3,\"19200\",\"pw\",60,\"APP\"\r\n\"A\",\"B\",\"C\",\"D\"\r\n\"E\",\"F\",\"G\",\"H\"\r\n") << sample;
    // A lone CR ends a line just as CR LF and a lone LF do.
    QTest::newRow("CR-only line ends")
        << QByteArray("3,\"19200\",\"pw\",60,\"APP\"\r\"A\",\"B\",\"C\",\"D\"\r\"E\",\"F\",\"G\",\"H\"\r") << sample;
    QTest::newRow("LF-only line ends")
        << QByteArray("3,\"19200\",\"pw\",60,\"APP\"\n\"A\",\"B\",\"C\",\"D\"\n\"E\",\"F\",\"G\",\"H\"\n") << sample;
    QTest::newRow("missing final line end")
        << QByteArray("3,\"19200\",\"pw\",60,\"APP\"\r\n\"A\",\"B\",\"C\",\"D\"\r\n\"E\",\"F\",\"G\",\"H\"") << sample;
    // The end of the data also ends an unquoted field, here H on the last line.
    QTest::newRow("missing final line end after an unquoted text")
        << QByteArray("3,\"19200\",\"pw\",60,\"APP\"\r\n\"A\",\"B\",\"C\",\"D\"\r\n\"E\",\"F\",\"G\",H") << sample;
    // Blanks and tabs before a field are skipped; " 60 " still reads as the number 60.
    QTest::newRow("blanks and tabs before fields")
        << QByteArray("  3, \t\"19200\",\t\"pw\", 60 ,  \"APP\"\r\n \"A\", \"B\",\"C\",\"D\"\r\n\t\"E\",\"F\", \"G\",  \"H\"\r\n")
        << sample;
    // Unquoted texts are trimmed at the end: "19200 " reads as "19200", "pw\t" as "pw" and "APP  "
    // as "APP".
    QTest::newRow("unquoted texts lose the blanks after them")
        << QByteArray("3,19200 ,pw\t,60,APP  \r\nA,B,C,D\r\nE,F,G,H \r\n") << sample;
    // After a closing quote, everything up to the next comma or line end is dropped: "19200"xyz
    // gives 19200, and "pw" "junk" gives pw.
    QTest::newRow("anything after a closing quote is skipped")
        << QByteArray("3,\"19200\"xyz,\"pw\" \"junk\",60,\"APP\"  \r\n\"A\",\"B\",\"C\",\"D\"\r\n\"E\",\"F\",\"G\",\"H\"\r\n")
        << sample;
    // Fields after the thirteenth and any further lines do not make the load fail;
    // whatIsNotTakenIsNoted checks the note they produce.
    QTest::newRow("extra fields and lines after the 13th")
        << QByteArray("3,\"19200\",\"pw\",60,\"APP\"\r\n\"A\",\"B\",\"C\",\"D\"\r\n\"E\",\"F\",\"G\",\"H\",\"I\",99\r\nmore\r\n")
        << sample;
    // Number fields may be quoted, and a blank inside the quotes, as in " 60", is still read as
    // 60.
    QTest::newRow("quoted numbers")
        << QByteArray("\"3\",\"19200\",\"pw\",\" 60\",\"APP\"\r\n\"A\",\"B\",\"C\",\"D\"\r\n\"E\",\"F\",\"G\",\"H\"\r\n") << sample;

    // Fields are read line by line: a field too many stays on its own line.
    QTest::newRow("an extra field in line 1 is ignored")
        << QByteArray("3,\"19200\",\"pw\",60,\"APP\",\"X\"\r\n\"A\",\"B\",\"C\",\"D\"\r\n\"E\",\"F\",\"G\",\"H\"\r\n")
        << sample;
    QTest::newRow("UTF-8 byte-order mark in front")
        << QByteArray("\xEF\xBB\xBF" "3,\"19200\",\"pw\",60,\"APP\"\r\n\"A\",\"B\",\"C\",\"D\"\r\n\"E\",\"F\",\"G\",\"H\"\r\n")
        << sample;
    // Empty and blank-only lines do not count as lines. Here "\n\r" is an LF end followed by a
    // lone CR end around an empty line, and both are skipped.
    QTest::newRow("blank lines in between")
        << QByteArray("\r\n3,\"19200\",\"pw\",60,\"APP\"\r\n \t\r\n\"A\",\"B\",\"C\",\"D\"\n\r\"E\",\"F\",\"G\",\"H\"\r\n\r\n")
        << sample;

    // Empty fields still count: numbers read as 0 and every text, labels included, is empty, yet
    // the load succeeds.
    QTest::newRow("empty fields")
        << QByteArray(",,,,\r\n,,,\r\n,,,\r\n") << recordWith([](SettingsRecord &r) {
               r.portNumber = 0;
               r.baudRate = r.devicePassword = r.applicationName = "";
               r.labels = {};
           });
    // Inside quotes a comma is ordinary text, so it does not split the label.
    QTest::newRow("comma inside a quoted label")
        << QByteArray("1,\"9600\",\"-\",0,\"KVD7351\"\r\n\"Temp, inside\",\"MyLabel2\",\"MyLabel3\",\"MyLabel4\"\r\n")
               + "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"MyLabel8\"\r\n"
        << recordWith([](SettingsRecord &r) { r.labels[0] = "Temp, inside"; });
    // A doubled quote is not an escape. The second quote closes the field, giving "say ", and hi""
    // after it is dropped up to the comma.
    QTest::newRow("quote inside a label ends the text there")
        << QByteArray("1,\"9600\",\"-\",0,\"KVD7351\"\r\n\"say \"hi\"\",\"MyLabel2\",\"MyLabel3\",\"MyLabel4\"\r\n")
               + "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"MyLabel8\"\r\n"
        << recordWith([](SettingsRecord &r) { r.labels[0] = "say "; });
    // NUL is an ordinary text byte: it neither ends the field nor the line.
    const QByteArray nul(1, '\0');
    QTest::newRow("NUL bytes in texts")
        << "1,\"9600\",\"-\",0,\"KVD" + nul + "7351\"\r\n\"a" + nul + "b\",\"MyLabel2\",\"MyLabel3\",\"MyLabel4\"\r\n"
               + "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"MyLabel8\"\r\n"
        << recordWith([&](SettingsRecord &r) {
               r.applicationName = "KVD" + nul + "7351";
               r.labels[0] = "a" + nul + "b";
           });
    // Bytes of 0x80 and above are kept exactly as they are, with no character decoding.
    QTest::newRow("8-bit bytes in texts")
        << QByteArray("1,\"9600\",\"\xB5\xFF\",0,\"KVD7351\"\r\n\"Temp \xB0" "C\",\"MyLabel2\",\"MyLabel3\",\"MyLabel4\"\r\n")
               + "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"\x80\x81\"\r\n"
        << recordWith([](SettingsRecord &r) {
               r.devicePassword = "\xB5\xFF";
               r.labels[0] = "Temp \xB0" "C";
               r.labels[7] = "\x80\x81";
           });
}

void TestSettingsFile::readsFields()
{
    QFETCH(QByteArray, contents);
    QFETCH(SettingsRecord, expected);

    // The second argument is the application name that the result keeps when the file does not
    // supply one.
    const SettingsLoad load = parseSettings(contents, kCurrentUcApp);

    // The failure text is compared first, so a row that fails prints the reason the reader gave.
    QCOMPARE(load.failure, QString());
    QVERIFY(load.ok);
    QCOMPARE(load.record, expected);
}

void TestSettingsFile::readsNumberFields_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("whole number") << QByteArray("12") << 12;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
    QTest::newRow("negative") << QByteArray("-5") << -5;
    // 32767 and -32768 are the limits accepted; the failure rows show that 70000 and -32769 are
    // refused.
    QTest::newRow("largest") << QByteArray("32767") << 32767;
    QTest::newRow("smallest") << QByteArray("-32768") << -32768;
    QTest::newRow("letters") << QByteArray("COM") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("sign alone") << QByteArray("-") << 0;
    QTest::newRow("point alone") << QByteArray(".") << 0;
    // Reading stops at the first character that cannot continue the number, and the rest of the
    // field is ignored.
    QTest::newRow("digits then letters") << QByteArray("12abc") << 12;
    // The letter e ends the number here, so "1e3" gives 1, not 1000.
    QTest::newRow("no exponent") << QByteArray("1e3") << 1;
    QTest::newRow("fraction below half") << QByteArray("2.49") << 2;
    QTest::newRow("fraction above half") << QByteArray("2.51") << 3;
    // An exact half rounds to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -3.5 gives -4.
    QTest::newRow("half to even, down") << QByteArray("2.5") << 2;
    QTest::newRow("half to even, up") << QByteArray("3.5") << 4;
    QTest::newRow("half with trailing zeros") << QByteArray("2.5000") << 2;
    // Anything above the exact half rounds away from zero: 2.50001 gives 3.
    QTest::newRow("just above half") << QByteArray("2.50001") << 3;
    QTest::newRow("negative half to even") << QByteArray("-3.5") << -4;
    // ".6" reads as 0.6, which rounds to 1.
    QTest::newRow("fraction without whole part") << QByteArray(".6") << 1;
    QTest::newRow("point without fraction") << QByteArray("5.") << 5;
    QTest::newRow("comma is no decimal point") << QByteArray("2,7") << 2; // the comma ends the field
    // -32768.5 rounds to even, giving -32768, which fits. The row 32767.5 rounds to 32768 instead
    // and is refused.
    QTest::newRow("rounds down into range") << QByteArray("-32768.5") << -32768;
}

void TestSettingsFile::readsNumberFields()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);

    // The same text as port number and as sample time; a comma in it shifts every later field, so
    // only the port is checked then.
    const QByteArray contents = text + ",\"9600\",\"-\"," + text + ",\"APP\"\r\n" + kDefaultLabelLines;
    const SettingsLoad load = parseSettings(contents, kCurrentUcApp);

    QVERIFY2(load.ok, qPrintable(load.failure));
    QCOMPARE(load.record.portNumber, expected);
    if (!text.contains(','))
        QCOMPARE(load.record.sampleTime, expected);
}

void TestSettingsFile::whatIsNotTakenIsNoted_data()
{
    QTest::addColumn<QByteArray>("contents");
    // An empty note means the load must report no notes at all.
    QTest::addColumn<QString>("note"); // empty: nothing to note

    const QByteArray line1 = "3,\"19200\",\"pw\",60,\"APP\"\r\n";
    QTest::newRow("the file as written") << kDefaultFile << QString();
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + kDefaultFile << QString();
    // The note gives the field count and quotes the ignored text.
    QTest::newRow("extra field on line 1")
        << "1,\"9600\",\"-\",0,\"KVD7351\",\"X\"\r\n" + kDefaultLabelLines
        << "line 1 holds 6 fields instead of 5; ignored: \"X\"";
    // Unquoted extras are also quoted in the note, separated by commas.
    QTest::newRow("two extra labels on line 3") << line1 + "A,B,C,D\r\nE,F,G,H,I,J\r\n"
                                                << "line 3 holds 6 fields instead of 4; ignored: \"I\", \"J\"";
    QTest::newRow("more lines") << kDefaultFile + "4,5,6\r\n" << "the file goes on after line 3";
    // A label of 40000 characters still loads; the note gives its length and the limit of 32767.
    QTest::newRow("label longer than the panel edits")
        << line1 + "A,B,\"" + QByteArray(40000, 'c') + "\",D\r\nE,F,G,H\r\n"
        << "the label of channel 3 holds 40000 characters; the settings panel keeps only the first 32767";
    // 32768 is one character over the limit that the label row names, and the application name
    // gets a note as well.
    QTest::newRow("application name longer than the panel edits")
        << "1,\"9600\",\"-\",0,\"" + QByteArray(32768, 'k') + "\"\r\n" + kDefaultLabelLines
        << "the application name holds 32768 characters";
}

void TestSettingsFile::whatIsNotTakenIsNoted()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, note);

    const SettingsLoad load = parseSettings(contents, kCurrentUcApp);

    QVERIFY2(load.ok, qPrintable(load.failure));
    if (note.isEmpty()) {
        QCOMPARE(load.notes, QStringList());
    } else {
        // Exactly one note is expected, and only its start is compared, so the text after the
        // fixed part may vary.
        QCOMPARE(load.notes.size(), 1);
        QVERIFY2(load.notes.first().startsWith(note), qPrintable(load.notes.first()));
    }
}

void TestSettingsFile::failureGivesDefaultsAndUcAppAsItStood_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("expectedUcApp");
    QTest::addColumn<QString>("reasonPart");

    const QByteArray line1 = "3,\"19200\",\"pw\",60,\"LINE1APP\"\r\n";

    // Empty input has its own reason and never reaches line parsing.
    QTest::newRow("empty") << QByteArray() << kCurrentUcApp << "empty";
    QTest::newRow("blanks only") << QByteArray("  \t ") << kCurrentUcApp << "line 1 is missing";
    QTest::newRow("only line 1") << line1 << QByteArray("LINE1APP") << "line 2 is missing";
    QTest::newRow("only line 1 without line end")
        << QByteArray("3,\"19200\",\"pw\",60,\"LINE1APP\"") << QByteArray("LINE1APP") << "line 2 is missing";
    QTest::newRow("line 1 cut after the port") << QByteArray("3\r\n") << kCurrentUcApp << "line 1 ends after 1 of its 5";
    QTest::newRow("line 3 short") << line1 + "\"A\",\"B\",\"C\",\"D\"\r\n\"E\",\"F\"\r\n" << QByteArray("LINE1APP")
                                  << "line 3 ends after 2 of its 4";
    QTest::newRow("trailing comma promises a field") << line1 + "\"A\",\"B\",\"C\",\"D\"\r\n\"E\",\"F\",\"G\", "
                                                     << QByteArray("LINE1APP") << "line 3 ends after 3 of its 4";
    QTest::newRow("unclosed quote takes the rest of the line")
        << line1 + "\"A,B,C,D\r\nE,F,G,H\r\n" << QByteArray("LINE1APP") << "line 2 ends after 1 of its 4";
    QTest::newRow("fields wrapped over other lines")
        << QByteArray("3,\"19200\"\r\n\"pw\",60\r\n\"APP\",\"A\",\"B\",\"C\",\"D\",\"E\"\r\n\"F\",\"G\",\"H\"\r\n")
        << kCurrentUcApp << "line 1 ends after 2 of its 5";
    QTest::newRow("a line end inside quotes")
        << line1 + "\"two\r\nlines\",\"B\",\"C\",\"D\"\r\n" + "\"E\",\"F\",\"G\",\"H\"\r\n" << QByteArray("LINE1APP")
        << "line 2 ends after 1 of its 4";
    QTest::newRow("port 70000") << "70000,\"9600\",\"-\",0,\"LINE1APP\"\r\n" + kDefaultLabelLines << kCurrentUcApp
                                << "port number 70000 does not fit";
    QTest::newRow("port -32769") << "-32769,\"9600\",\"-\",0,\"LINE1APP\"\r\n" + kDefaultLabelLines << kCurrentUcApp
                                 << "port number -32769 does not fit";
    // 32767.5 rounds to even, giving 32768, one past the largest value; the reason quotes the text
    // as it was written.
    QTest::newRow("port rounds out of range") << "32767.5,\"9600\",\"-\",0,\"LINE1APP\"\r\n" + kDefaultLabelLines
                                              << kCurrentUcApp << "port number 32767.5 does not fit";
    // The reason shortens a long number with "...", so a hundred digits do not fill the message.
    QTest::newRow("port of a hundred digits")
        << QByteArray(100, '9') + ",\"9600\",\"-\",0,\"LINE1APP\"\r\n" + kDefaultLabelLines << kCurrentUcApp
        << "port number 99999999999999999999... does not fit";
    QTest::newRow("sample time 40000") << "1,\"9600\",\"-\",40000,\"LINE1APP\"\r\n" + kDefaultLabelLines
                                       << kCurrentUcApp << "sample time 40000 does not fit";
    QTest::newRow("only NUL bytes") << QByteArray(1000, '\0') << kCurrentUcApp << "line 1 ends after 1 of its 5";
    // parseSettings has no size limit; five megabytes on one line fail only on the field count.
    // The size limit belongs to readSettingsFile.
    QTest::newRow("5 MB on one line") << QByteArray(5 * 1024 * 1024, 'x') << kCurrentUcApp << "line 1 ends after 1";
}

void TestSettingsFile::failureGivesDefaultsAndUcAppAsItStood()
{
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, expectedUcApp);
    QFETCH(QString, reasonPart);

    const SettingsLoad load = parseSettings(contents, kCurrentUcApp);

    QVERIFY(!load.ok);
    // The whole record is compared, so no field parsed before the failure may leak into the
    // result.
    QCOMPARE(load.record, defaultsWithUcApp(expectedUcApp));
    QVERIFY2(load.failure.contains(reasonPart), qPrintable(load.failure));
}

void TestSettingsFile::junkNeverCrashesAndFailsCleanly()
{
    // Bytes drawn mostly from the ones the reader acts on, so that the junk reaches every branch.
    static constexpr char kInteresting[] = {',', '"', '\r', '\n', ' ', '\t', '-', '.', '5', '9', '\0', 'a'};
    // A fixed seed makes every run draw the same inputs, so a failure can be repeated.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 399. Leaving the array uninitialized is harmless because every
        // byte is set below.
        QByteArray junk(random.bounded(0, 400), Qt::Uninitialized);
        for (char &c : junk)
            c = random.bounded(2) ? kInteresting[random.bounded(int(sizeof kInteresting))] : char(random.bounded(256));

        const SettingsLoad load = parseSettings(junk, kCurrentUcApp);

        if (load.ok) {
            QVERIFY(load.failure.isEmpty());
        } else {
            // The percent-encoded input is printed, so a failing case can be copied into a row
            // above.
            QVERIFY2(!load.failure.isEmpty(), junk.toPercentEncoding().constData());
            SettingsRecord withDefaultUcApp = load.record;
            withDefaultUcApp.applicationName = SettingsRecord::kDefaultApplicationName;
            QCOMPARE(withDefaultUcApp, SettingsRecord{});
        }
    }
}

void TestSettingsFile::missingFileGivesDefaultsAndKeepsUcApp()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const SettingsLoad load = readSettingsFile(dir.filePath("absent.ini"), kCurrentUcApp);

    QVERIFY(!load.ok);
    // The reason for a missing file is this exact text, not merely a text that contains it.
    QCOMPARE(load.failure, QStringLiteral("no settings file"));
    QCOMPARE(load.record, defaultsWithUcApp(kCurrentUcApp));
}

void TestSettingsFile::fileLargerThanOneMebibyteIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("huge.ini");
    // A valid file at the front: a reader that parsed the whole file would accept it.
    QVERIFY(writeBytes(path, kDefaultFile + QByteArray(5 * 1024 * 1024, 'x')));

    const SettingsLoad load = readSettingsFile(path, kCurrentUcApp);

    QVERIFY(!load.ok);
    // The reason names the 1 MiB limit. The file exceeds it by over five mebibytes, even though
    // its first three lines are valid.
    QVERIFY2(load.failure.contains("1 MiB"), qPrintable(load.failure));
    QCOMPARE(load.record, defaultsWithUcApp(kCurrentUcApp));
}

void TestSettingsFile::unreadablePathGivesReason_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("folder at the path") << "folder";
    QTest::newRow("file without read permission") << "no permission";
}

void TestSettingsFile::unreadablePathGivesReason()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("settings.ini");

    if (kind == "folder") {
        // A directory with the file's name can be opened by path but cannot be read as a file.
        QVERIFY(QDir(dir.path()).mkdir("settings.ini"));
    } else {
        QVERIFY(writeBytes(path, kDefaultFile));
        // Leaves only the owner's write bit, taking away read permission.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        // Root can read the file regardless of its mode. If the probe opens the file, this row
        // cannot test the failure and is skipped.
        if (QFile probe(path); probe.open(QIODevice::ReadOnly))
            QSKIP("permissions do not keep this user from reading (running as root?)");
    }

    const SettingsLoad load = readSettingsFile(path, kCurrentUcApp);

    QVERIFY(!load.ok);
    // The path is expected in native separators, so on Windows the reason shows backslashes.
    QVERIFY2(load.failure.contains(QDir::toNativeSeparators(path)), qPrintable(load.failure));
    QCOMPARE(load.record, defaultsWithUcApp(kCurrentUcApp));
}

void TestSettingsFile::writesExactBytesThatReadBackEqual_data()
{
    QTest::addColumn<SettingsRecord>("record");
    QTest::addColumn<QByteArray>("expectedBytes");

    QTest::newRow("default record") << SettingsRecord{} << kDefaultFile;
    // Every text is quoted, even an empty one. Commas and leading or trailing blanks stay inside
    // the quotes, and 8-bit bytes are written raw. Negative numbers are written without quotes.
    QTest::newRow("negative numbers, empty and 8-bit texts")
        << recordWith([](SettingsRecord &r) {
               r.portNumber = -32768;
               r.baudRate = "";
               r.devicePassword = "\x80\xA0\xFF";
               r.sampleTime = -5;
               r.applicationName = "\xC4pp";
               r.labels = {"\xB0" "C", "a,b", "", " lead", "trail ", "\xE9t\xE9", "\x81", "\xFE\xFF"};
           })
        << QByteArray("-32768,\"\",\"\x80\xA0\xFF\",-5,\"\xC4pp\"\r\n"
                      "\"\xB0" "C\",\"a,b\",\"\",\" lead\"\r\n"
                      "\"trail \",\"\xE9t\xE9\",\"\x81\",\"\xFE\xFF\"\r\n");
    QTest::newRow("largest numbers")
        << recordWith([](SettingsRecord &r) {
               r.portNumber = 32767;
               r.sampleTime = 32000;
           })
        << QByteArray("32767,\"9600\",\"-\",32000,\"KVD7351\"\r\n") + kDefaultLabelLines;
}

void TestSettingsFile::writesExactBytesThatReadBackEqual()
{
    QFETCH(SettingsRecord, record);
    QFETCH(QByteArray, expectedBytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("monitor.ini");
    // A longer old file: whatever is left of it after the save would show in the bytes.
    QVERIFY(writeBytes(path, QByteArray(4096, 'o')));

    // The same bytes are expected from formatSettings in memory and from the file on disk.
    QCOMPARE(formatSettings(record), expectedBytes);
    // An empty string from writeSettingsFile means the save succeeded.
    QCOMPARE(writeSettingsFile(path, record), QString());
    QCOMPARE(readBytes(path), expectedBytes);

    const SettingsLoad load = readSettingsFile(path, kCurrentUcApp);
    QVERIFY2(load.ok, qPrintable(load.failure));
    QCOMPARE(load.record, record);
    // The folder must hold only monitor.ini, hidden files included, so no temporary or backup file
    // is left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"monitor.ini"});
}

void TestSettingsFile::everyStorableByteSurvivesWriteAndRead()
{
    // Every byte value but the double quote and the line ends, spread over every text field;
    // commas included, since the writer quotes every text.
    QByteArray bytes;
    // This leaves 253 byte values, since the double quote, CR and LF are the only bytes a text
    // cannot hold.
    for (int value = 0; value < 256; ++value) {
        if (value != '"' && value != '\r' && value != '\n')
            bytes += char(value);
    }
    SettingsRecord record;
    // Three settings texts and eight labels make 11 slots. The initializer fills the first three
    // and the loop fills slots 3 to 10.
    std::array<QByteArray *, 11> texts = {&record.baudRate, &record.devicePassword, &record.applicationName};
    for (std::size_t n = 0; n < record.labels.size(); ++n)
        texts[3 + n] = &record.labels[n];
    // 253 / 11 is 23, so chunk is 24. Slices start at 0, 24, ..., 240, and the last slice holds
    // the remaining 13 bytes, so every value is placed.
    const qsizetype chunk = bytes.size() / qsizetype(texts.size()) + 1;
    for (std::size_t n = 0; n < texts.size(); ++n)
        *texts[n] = bytes.mid(qsizetype(n) * chunk, chunk);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("monitor.ini");
    QCOMPARE(writeSettingsFile(path, record), QString());
    const SettingsLoad load = readSettingsFile(path, kCurrentUcApp);

    QVERIFY2(load.ok, qPrintable(load.failure));
    QCOMPARE(load.record, record);
}

void TestSettingsFile::textTheFileCannotStoreIsRefused_data()
{
    QTest::addColumn<SettingsRecord>("record");
    QTest::addColumn<QString>("reasonMentions");

    // Read back, each of these would end its field early and shift every later field by one.
    QTest::newRow("quote in a label") << recordWith([](SettingsRecord &r) { r.label(2) = "say \"hi\", then"; })
                                      << "label of channel 2";
    QTest::newRow("quote in a hidden label") << recordWith([](SettingsRecord &r) { r.label(7) = "a\"b"; })
                                             << "label of channel 7";
    QTest::newRow("line feed in the application name")
        << recordWith([](SettingsRecord &r) { r.applicationName = "KVD\n7351"; }) << "application name";
    QTest::newRow("carriage return in the password")
        << recordWith([](SettingsRecord &r) { r.devicePassword = "pw\r"; }) << "device password";
    QTest::newRow("quote in the baud rate") << recordWith([](SettingsRecord &r) { r.baudRate = "96\"00"; })
                                            << "baud rate";
}

void TestSettingsFile::textTheFileCannotStoreIsRefused()
{
    QFETCH(SettingsRecord, record);
    QFETCH(QString, reasonMentions);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("monitor.ini");
    QVERIFY(writeBytes(path, kDefaultFile));

    // A refused record comes back as a failure text that names the field, not as a partial write.
    const QString failure = writeSettingsFile(path, record);

    QVERIFY2(failure.contains(reasonMentions), qPrintable(failure));
    // The file written before must still hold exactly its old bytes.
    QCOMPARE(readBytes(path), kDefaultFile);
    // No temporary file is left beside it either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"monitor.ini"});
}

void TestSettingsFile::failedWriteGivesReasonAndKeepsOldFile_data()
{
    QTest::addColumn<QString>("kind");

    // Root ignores folder permissions, so this row skips itself when the probe below succeeds.
    QTest::newRow("read-only folder") << "read-only folder";
    // Neither of these yields to root, so the failure path is tested whoever runs the tests.
    QTest::newRow("parent is a regular file") << "parent is a file";
    QTest::newRow("folder at the target path") << "folder at target";
    // Unix only; a file size limit stands in for a full disk.
    QTest::newRow("disk full") << "disk full";
}

void TestSettingsFile::failedWriteGivesReasonAndKeepsOldFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray oldBytes = "old settings that must stay\r\n";
    QString path = dir.filePath("monitor.ini");
    // For each kind, this names the file whose old bytes must survive the failed write.
    QString keptPath = path; // the file whose bytes must survive

    if (kind == "read-only folder") {
        QVERIFY(writeBytes(path, oldBytes));
        // The folder keeps read and search permission for the owner but loses write permission, so
        // no file can be created in it.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        if (QFile probe(dir.filePath("probe")); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            // Write permission is restored before skipping so that QTemporaryDir can remove the
            // folder.
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("a read-only folder does not stop this user (running as root?); other rows cover the failure");
        }
    } else if (kind == "parent is a file") {
        keptPath = dir.filePath("parent");
        QVERIFY(writeBytes(keptPath, oldBytes));
        // A path below a regular file cannot be created, whoever runs the test.
        path = keptPath + "/monitor.ini";
    } else if (kind == "folder at target") {
        QVERIFY(QDir(dir.path()).mkdir("monitor.ini"));
        // The file inside the directory stands for the old contents that must survive.
        keptPath = path + "/inside";
        QVERIFY(writeBytes(keptPath, oldBytes));
    } else if (kind == "disk full") {
#ifdef Q_OS_UNIX
        QVERIFY(writeBytes(path, oldBytes));
#else
        QSKIP("file size limits are a Unix facility");
#endif
    }
    // Snapshot of the folder before the write, compared afterwards to catch leftover files.
    const QStringList entriesBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QString reason;
#ifdef Q_OS_UNIX
    if (kind == "disk full") {
        // A file size limit far below the new file's size fails the write the way a full disk
        // does; the signal it raises is ignored so that the write reports the error instead.
        rlimit oldLimit{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &oldLimit) == 0);
        rlimit tinyLimit = oldLimit;
        // 16 bytes is smaller than any file the writer produces.
        tinyLimit.rlim_cur = 16;
        // The previous handler is kept so that it can be put back after the write.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &tinyLimit) == 0);
        reason = writeSettingsFile(path, SettingsRecord{});
        // The limit and handler are restored straight after the call, before any check that could
        // end the test early.
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);
    } else
#endif
    {
        reason = writeSettingsFile(path, SettingsRecord{});
    }
    // Runs for every kind before the checks below, so that QTemporaryDir can remove the folder
    // even if a check fails.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The reason must name the target path in native separators.
    QVERIFY2(reason.contains(QDir::toNativeSeparators(path)), qPrintable(reason));
    // The reason must also be more than 16 characters longer than the path, so it explains why the
    // write failed.
    QVERIFY2(reason.size() > QDir::toNativeSeparators(path).size() + 16, qPrintable(reason)); // and why
    QCOMPARE(readBytes(keptPath), oldBytes);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entriesBefore);
}

#ifdef Q_OS_UNIX
void TestSettingsFile::fileWhoseNameIsNoUtf8IsReadAndReplaced()
{
    // The settings of an executable named "m\xf6nitor" (an older 8-bit name) live in "m\xf6nitor.ini",
    // a name Qt's file classes cannot spell.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The path is kept as raw bytes: the folder name encoded for the file system plus the name's
    // bytes, passed to the reader and writer without any QString conversion.
    const QByteArray path = QFile::encodeName(dir.path()) + "/m\xf6nitor.ini";
    const QByteArray oldFile = "2,\"4800\",\"-\",0,\"OLD\"\r\n" + kDefaultLabelLines;
    // O_EXCL makes the create fail if a file of that name already exists, so the bytes read below
    // are those written here.
    const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(descriptor >= 0);
    QCOMPARE(::write(descriptor, oldFile.constData(), size_t(oldFile.size())), ssize_t(oldFile.size()));
    ::close(descriptor);

    const SettingsLoad load = readSettingsFile(path, kCurrentUcApp);
    QVERIFY2(load.ok, qPrintable(load.failure));
    QCOMPARE(load.record.applicationName, QByteArray("OLD"));

    SettingsRecord edited = load.record;
    edited.applicationName = "NEW";
    // Saving under the same raw name must replace the file where it is.
    QCOMPARE(writeSettingsFile(path, edited), QString());
    QCOMPARE(readSettingsFile(path, kCurrentUcApp).record.applicationName, QByteArray("NEW"));
    // Only the file itself is there: no temporary file, no file under a garbled name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(::access(path.constData(), F_OK), 0);
}
#endif

// Supplies a main that runs the tests without a GUI application. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
