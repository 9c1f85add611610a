// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "record_fixture.h"

#include "record/recorder.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace RecordTest;

using DayFiles = QMap<QString, QByteArray>;

namespace {

// A recorder on Berlin time in a fresh folder, as the monitor would place it.
struct RecorderFixture
{
    // folder is a subfolder that does not exist yet, so the recorder must create it. Member order
    // matters twice here: dir and folder are constructed before recorder, which needs folder, and
    // recorder is destroyed first, before the temporary folder is removed.
    RecorderFixture()
        : folder(dir.filePath("monitor-records"))
        , recorder(folder, berlin())
    {
    }

    // Same dispatch as in the reader test: a row with a value is a reading, any other is an event.
    void add(const RecordRow &row)
    {
        if (row.value)
            recorder.addReading(row.utcMs, row.channel, row.label, *row.value);
        else
            recorder.addEvent(row.utcMs, *row.event, row.label);
    }

    void add(const QList<RecordRow> &rows)
    {
        for (const RecordRow &row : rows)
            add(row);
    }

    QString path(const QString &fileName) const { return QDir(folder).filePath(fileName); }
    QByteArray bytes(const QString &fileName) const { return readBytes(path(fileName)); }

    // Returns the day files as a name-to-bytes map, so a single comparison checks both which files
    // exist and what each one holds.
    DayFiles files() const
    {
        DayFiles found;
        // The folder also holds the lock that keeps a second writer out; the record is the day files.
        const QStringList names = QDir(folder).entryList({"*.csv"}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &name : names)
            found.insert(name, bytes(name));
        return found;
    }

    QTemporaryDir dir;
    QString folder;
    Recorder recorder;
};

// True when the effective user id is 0 on Unix; false on every other platform.
bool isPrivileged()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

} // namespace

// The private slots run as tests in the order they are declared, and each *_data slot supplies the
// rows for the slot of the same name that follows it.
class TestRecorder : public QObject
{
    Q_OBJECT

private slots:
    void rowsAreWrittenExactly_data();
    void rowsAreWrittenExactly();
    void rowsAreFiledUnderTheirLocalDay_data();
    void rowsAreFiledUnderTheirLocalDay();
    void appendsToTheFileOfAnEarlierRun_data();
    void appendsToTheFileOfAnEarlierRun();
    void decimalCommaLocaleStillWritesPoint();

    void rowsWaitInMemoryUntilHandedOver();
    void timersWriteWithoutHelp();
    void floodIsHandedOverInBoundedBatches();
    void switchedOffWritesNothing();

    void failureIsReportedAndResumeCountsLostReadings_data();
    void failureIsReportedAndResumeCountsLostReadings();
    void fullDiskKeepsOnlyWholeRowsAndCountsTheRest();
    void dayFileEmptiedInPlaceStartsAgainWithTheHeader_data();
    void dayFileEmptiedInPlaceStartsAgainWithTheHeader();
    void linksAndOtherKindsOfFileAreNotWrittenThrough_data();
    void linksAndOtherKindsOfFileAreNotWrittenThrough();
    void secondWriterInOneFolderWaitsForTheFirst();
    void lockOfAnEndedCopyIsTakenOver();
    void removedFileOrFolderIsCreatedAgain_data();
    void removedFileOrFolderIsCreatedAgain();
    void switchingOffEndsTheFailure();
};

void TestRecorder::rowsAreWrittenExactly_data()
{
    QTest::addColumn<QList<RecordRow>>("rows");
    QTest::addColumn<QByteArray>("expected");

    // Berlin winter time is UTC+1: 13:03:05.123Z is written as 14:03:05.123+01:00 in the local
    // column.
    QTest::newRow("reading in winter time")
        << QList{readingAt("2026-12-13T13:03:05.123Z", 1, "MyLabel1", 21.5f)}
        << QByteArray("2026-12-13T13:03:05.123Z,2026-12-13T14:03:05.123+01:00,1,MyLabel1,21.5,\n");
    QTest::newRow("milliseconds and hours padded")
        << QList{readingAt("2026-12-13T00:00:00.007Z", 8, "x", 1.0f)}
        << QByteArray("2026-12-13T00:00:00.007Z,2026-12-13T01:00:00.007+01:00,8,x,1,\n");
    // The event column holds the kind as lower-case words, with the argument of found and port
    // error appended; stale keeps both its channel and its label, reset keeps only its channel.
    QTest::newRow("events with and without a channel")
        << QList{eventAt("2026-12-13T13:00:00.000Z", EventKind::Started),
                 eventAt("2026-12-13T13:00:01.000Z", MonitorEvent::found("KVD7351")),
                 eventAt("2026-12-13T13:00:02.000Z", EventKind::Stale, 3, "Flow"),
                 eventAt("2026-12-13T13:00:03.000Z", EventKind::Reset, 2),
                 eventAt("2026-12-13T13:00:04.000Z", MonitorEvent::portError(5)),
                 eventAt("2026-12-13T13:00:05.000Z", EventKind::SettingsSaved)}
        << QByteArray("2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,,,,started\n"
                      "2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,,,,found KVD7351\n"
                      "2026-12-13T13:00:02.000Z,2026-12-13T14:00:02.000+01:00,3,Flow,,stale\n"
                      "2026-12-13T13:00:03.000Z,2026-12-13T14:00:03.000+01:00,2,,,reset\n"
                      "2026-12-13T13:00:04.000Z,2026-12-13T14:00:04.000+01:00,,,,port error 5\n"
                      "2026-12-13T13:00:05.000Z,2026-12-13T14:00:05.000+01:00,,,,settings saved\n");
    // The label is wrapped in quotes because it holds a comma, and each inner quote is doubled.
    QTest::newRow("label with a comma and a quote")
        << QList{readingAt("2026-12-13T13:03:05.123Z", 2, "Temp, \"inner\"", -3.25f)}
        << QByteArray("2026-12-13T13:03:05.123Z,2026-12-13T14:03:05.123+01:00,2,\"Temp, \"\"inner\"\"\",-3.25,\n");
    // The CR LF inside the label is written raw within the quotes, and the degree sign goes out as
    // its UTF-8 bytes.
    QTest::newRow("label with line breaks and non-ASCII text")
        << QList{readingAt("2026-12-13T13:03:05.123Z", 4, QString::fromUtf8("Druck\r\nin \xc2\xb0" "C"), 7.0f)}
        << QByteArray("2026-12-13T13:03:05.123Z,2026-12-13T14:03:05.123+01:00,4,\"Druck\r\nin \xc2\xb0"
                      "C\",7,\n");
    QTest::newRow("event text with a comma")
        << QList{eventAt("2026-12-13T13:03:05.123Z", MonitorEvent::found("A,B"))}
        << QByteArray("2026-12-13T13:03:05.123Z,2026-12-13T14:03:05.123+01:00,,,,\"found A,B\"\n");
    // Each value is written as the shortest text that reads back to the same float: 1/3 gives
    // 0.33333334, 1e-7 gives 1e-07, and negative zero keeps its sign.
    QTest::newRow("shortest texts that read back to the same float")
        << QList{readingAt("2026-12-13T13:00:00.000Z", 1, "a", 0.1f),
                 readingAt("2026-12-13T13:00:00.001Z", 1, "a", 1.0f / 3.0f),
                 readingAt("2026-12-13T13:00:00.002Z", 1, "a", 16777216.0f),
                 readingAt("2026-12-13T13:00:00.003Z", 1, "a", 1e-7f),
                 readingAt("2026-12-13T13:00:00.004Z", 1, "a", -0.0f),
                 readingAt("2026-12-13T13:00:00.005Z", 1, "a", 3.4028235e38f),
                 readingAt("2026-12-13T13:00:00.006Z", 1, "a", 123456.7f)}
        << QByteArray("2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,a,0.1,\n"
                      "2026-12-13T13:00:00.001Z,2026-12-13T14:00:00.001+01:00,1,a,0.33333334,\n"
                      "2026-12-13T13:00:00.002Z,2026-12-13T14:00:00.002+01:00,1,a,16777216,\n"
                      "2026-12-13T13:00:00.003Z,2026-12-13T14:00:00.003+01:00,1,a,1e-07,\n"
                      "2026-12-13T13:00:00.004Z,2026-12-13T14:00:00.004+01:00,1,a,-0,\n"
                      "2026-12-13T13:00:00.005Z,2026-12-13T14:00:00.005+01:00,1,a,3.4028235e+38,\n"
                      "2026-12-13T13:00:00.006Z,2026-12-13T14:00:00.006+01:00,1,a,123456.7,\n");
    // The label is taken from each reading as it comes, so a rename or an empty label shows up
    // from the next row on.
    QTest::newRow("label changing between readings")
        << QList{readingAt("2026-12-13T13:00:00.000Z", 1, "Old", 1.0f), readingAt("2026-12-13T13:00:01.000Z", 1, "New", 2.0f),
                 readingAt("2026-12-13T13:00:02.000Z", 1, "", 3.0f)}
        << QByteArray("2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,Old,1,\n"
                      "2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,New,2,\n"
                      "2026-12-13T13:00:02.000Z,2026-12-13T14:00:02.000+01:00,1,,3,\n");
}

void TestRecorder::rowsAreWrittenExactly()
{
    QFETCH(QList<RecordRow>, rows);
    QFETCH(QByteArray, expected);
    RecorderFixture f;

    f.add(rows);
    // The hand-over is called directly, so the test does not depend on timers firing.
    f.recorder.onHandOverDue();

    // Exactly one csv file, starting with the header, and no failure reported.
    QCOMPARE(f.files(), (DayFiles{{"2026-12-13.csv", kHeader + expected}}));
    QVERIFY(!f.recorder.isFailing());
}

void TestRecorder::rowsAreFiledUnderTheirLocalDay_data()
{
    QTest::addColumn<QList<RecordRow>>("rows");
    QTest::addColumn<DayFiles>("expected");

    // 23:00:00.000Z is 00:00+01:00 on the 14th, so this row opens a new day file, which gets its
    // own header.
    QTest::newRow("midnight in winter")
        << QList{readingAt("2026-12-13T22:59:59.999Z", 1, "a", 1.0f), readingAt("2026-12-13T23:00:00.000Z", 1, "a", 2.0f)}
        << DayFiles{{"2026-12-13.csv", kHeader + "2026-12-13T22:59:59.999Z,2026-12-13T23:59:59.999+01:00,1,a,1,\n"},
                    {"2026-12-14.csv", kHeader + "2026-12-13T23:00:00.000Z,2026-12-14T00:00:00.000+01:00,1,a,2,\n"}};
    // In summer Berlin is UTC+2, so local midnight falls at 22:00Z.
    QTest::newRow("midnight in summer")
        << QList{eventAt("2026-07-01T21:59:59.999Z", EventKind::Stopped), eventAt("2026-07-01T22:00:00.000Z", EventKind::Started)}
        << DayFiles{{"2026-07-01.csv", kHeader + "2026-07-01T21:59:59.999Z,2026-07-01T23:59:59.999+02:00,,,,stopped\n"},
                    {"2026-07-02.csv", kHeader + "2026-07-01T22:00:00.000Z,2026-07-02T00:00:00.000+02:00,,,,started\n"}};
    // At 01:00Z the offset changes from +01:00 to +02:00, so local time jumps from 01:59:59.999 to
    // 03:00; both rows stay in the same day file.
    QTest::newRow("clocks go forward at 02:00")
        << QList{readingAt("2026-03-29T00:59:59.999Z", 1, "a", 1.0f), readingAt("2026-03-29T01:00:00.000Z", 1, "a", 2.0f)}
        << DayFiles{{"2026-03-29.csv", kHeader
                                           + "2026-03-29T00:59:59.999Z,2026-03-29T01:59:59.999+01:00,1,a,1,\n"
                                             "2026-03-29T01:00:00.000Z,2026-03-29T03:00:00.000+02:00,1,a,2,\n"}};
    // After 01:00Z the local times 02:00 to 02:59 repeat with offset +01:00; the rows stay in
    // arrival order in one file, and the offsets tell the repeated hours apart.
    QTest::newRow("clocks go back at 03:00: local time repeats, UTC goes on")
        << QList{readingAt("2026-10-25T00:30:00.000Z", 1, "a", 1.0f), readingAt("2026-10-25T00:59:59.999Z", 1, "a", 2.0f),
                 readingAt("2026-10-25T01:00:00.000Z", 1, "a", 3.0f), readingAt("2026-10-25T01:30:00.000Z", 1, "a", 4.0f)}
        << DayFiles{{"2026-10-25.csv", kHeader
                                           + "2026-10-25T00:30:00.000Z,2026-10-25T02:30:00.000+02:00,1,a,1,\n"
                                             "2026-10-25T00:59:59.999Z,2026-10-25T02:59:59.999+02:00,1,a,2,\n"
                                             "2026-10-25T01:00:00.000Z,2026-10-25T02:00:00.000+01:00,1,a,3,\n"
                                             "2026-10-25T01:30:00.000Z,2026-10-25T02:30:00.000+01:00,1,a,4,\n"}};
    // The local day of 25 October runs from 22:00Z on the 24th to 23:00Z on the 25th, 25 hours in
    // all, so its file begins with a row whose UTC date is the day before.
    QTest::newRow("the 25-hour day starts on the UTC day before")
        << QList{readingAt("2026-10-24T21:59:59.999Z", 1, "a", 1.0f), readingAt("2026-10-24T22:00:00.000Z", 1, "a", 2.0f),
                 readingAt("2026-10-25T22:59:59.999Z", 1, "a", 3.0f), readingAt("2026-10-25T23:00:00.000Z", 1, "a", 4.0f)}
        << DayFiles{{"2026-10-24.csv", kHeader + "2026-10-24T21:59:59.999Z,2026-10-24T23:59:59.999+02:00,1,a,1,\n"},
                    {"2026-10-25.csv", kHeader
                                           + "2026-10-24T22:00:00.000Z,2026-10-25T00:00:00.000+02:00,1,a,2,\n"
                                             "2026-10-25T22:59:59.999Z,2026-10-25T23:59:59.999+01:00,1,a,3,\n"},
                    {"2026-10-26.csv", kHeader + "2026-10-25T23:00:00.000Z,2026-10-26T00:00:00.000+01:00,1,a,4,\n"}};
    // Each row goes to the file of its own local day, even when the clock runs backwards: the
    // 22:59Z row goes to the 13th, and the 23:00:01Z row is appended to the 14th after the first
    // row.
    QTest::newRow("wall clock set back across midnight")
        << QList{readingAt("2026-12-13T23:00:00.000Z", 1, "a", 1.0f), readingAt("2026-12-13T22:59:00.000Z", 1, "a", 2.0f),
                 readingAt("2026-12-13T23:00:01.000Z", 1, "a", 3.0f)}
        << DayFiles{{"2026-12-13.csv", kHeader + "2026-12-13T22:59:00.000Z,2026-12-13T23:59:00.000+01:00,1,a,2,\n"},
                    {"2026-12-14.csv", kHeader
                                           + "2026-12-13T23:00:00.000Z,2026-12-14T00:00:00.000+01:00,1,a,1,\n"
                                             "2026-12-13T23:00:01.000Z,2026-12-14T00:00:01.000+01:00,1,a,3,\n"}};
}

void TestRecorder::rowsAreFiledUnderTheirLocalDay()
{
    QFETCH(QList<RecordRow>, rows);
    QFETCH(DayFiles, expected);
    RecorderFixture f;

    f.add(rows);
    f.recorder.onHandOverDue();

    QCOMPARE(f.files(), expected);
}

void TestRecorder::appendsToTheFileOfAnEarlierRun_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray row = "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,MyLabel1,5,\n";
    const QByteArray added = "2026-12-13T15:00:00.000Z,2026-12-13T16:00:00.000+01:00,1,MyLabel1,6,\n";

    // A file that already ends in whole rows is appended to without a second header.
    QTest::newRow("whole rows: no second header") << kHeader + row << kHeader + row + added;
    QTest::newRow("empty file: header first") << QByteArray() << kHeader + added;
    // A cut row would read elsewhere as a shorter row or a wrong number: it is taken out whole.
    QTest::newRow("last line cut: cut back to the last whole row")
        << kHeader + row + "2026-12-13T13:00:01.000Z,2026-12-13T14:0" << kHeader + row + added;
    QTest::newRow("cut inside a value")
        << kHeader + row + "2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,5,MyLabel5,1" << kHeader + row + added;
    QTest::newRow("cut inside a quoted label")
        << kHeader + row + "2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,\"Temp, in" << kHeader + row + added;
    // The cut search must respect quotes: the LF inside "a\nb" is not a row end, so the trimming
    // goes back to the LF after ",5,".
    QTest::newRow("cut after a quoted line break")
        << kHeader + "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,\"a\nb\",5,\n2026-12-13T13"
        << kHeader + "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,\"a\nb\",5,\n" + added;
    // A cut header leaves no whole row at all, so the file is written afresh from the header.
    QTest::newRow("cut inside the header") << QByteArray("time_utc,time_lo") << kHeader + added;
}

void TestRecorder::appendsToTheFileOfAnEarlierRun()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, expected);
    RecorderFixture f;
    // The folder and the earlier file exist before the recorder first writes.
    QVERIFY(QDir().mkpath(f.folder));
    QVERIFY(writeBytes(f.path("2026-12-13.csv"), earlier));

    f.add(readingAt("2026-12-13T15:00:00.000Z", 1, "MyLabel1", 6.0f));
    f.recorder.onHandOverDue();

    QCOMPARE(f.bytes("2026-12-13.csv"), expected);
}

void TestRecorder::decimalCommaLocaleStillWritesPoint()
{
    // The C library's numeric locale with a decimal comma, made here when the system has none.
    const QByteArray oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
    QTemporaryDir localeDir;
    bool commaLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // When the system has no German locale, one is built with localedef into the temporary folder,
    // and LOCPATH points the C library at it.
    if (!commaLocale && !QStandardPaths::findExecutable("localedef").isEmpty()) {
        QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", localeDir.filePath("de_DE.UTF-8")});
        qputenv("LOCPATH", localeDir.path().toLocal8Bit());
        commaLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // The C library's decimal point is now a comma, so any number formatting that follows it would
    // write "21,5".
    if (commaLocale)
        QCOMPARE(std::localeconv()->decimal_point, ",");
    else
        qInfo("no C locale with a decimal comma here: only Qt's default locale is German");
    const QLocale oldDefault;
    // Qt's default locale is also made German, so formatting through QLocale's default would write
    // a comma too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    RecorderFixture f;
    f.add({readingAt("2026-12-13T13:00:00.000Z", 1, "a", 21.5f), readingAt("2026-12-13T13:00:01.000Z", 1, "a", 1234.5f)});
    f.recorder.onHandOverDue();
    const QByteArray written = f.bytes("2026-12-13.csv");

    // Everything is restored before the comparison, because a failing QCOMPARE returns at once and
    // would leave later tests running under the German locale.
    QLocale::setDefault(oldDefault);
    std::setlocale(LC_NUMERIC, oldNumeric.constData());
    qunsetenv("LOCPATH");
    // Point decimals and no thousands separator: 1234.5 and not 1.234,5.
    QCOMPARE(written, kHeader
                          + "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,a,21.5,\n"
                            "2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,a,1234.5,\n");
}

void TestRecorder::rowsWaitInMemoryUntilHandedOver()
{
    RecorderFixture f;
    const QByteArray first = "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,a,1,\n";
    const QByteArray second = "2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,,,,stale\n";

    f.add(readingAt("2026-12-13T13:00:00.000Z", 1, "a", 1.0f));
    // Adding a row does not touch the disk; not even the folder exists until the hand-over.
    QVERIFY(!QFile::exists(f.folder)); // nothing on disk before the hand-over
    f.recorder.onHandOverDue();
    QCOMPARE(f.bytes("2026-12-13.csv"), kHeader + first);

    // The sync tick hands over what is pending before it forces the file to disk.
    f.add(eventAt("2026-12-13T13:00:01.000Z", EventKind::Stale));
    QCOMPARE(f.bytes("2026-12-13.csv"), kHeader + first);
    // The sync tick writes the pending stale row first; without that, the sync would only force
    // the older bytes to disk.
    f.recorder.onSyncDue();
    QCOMPARE(f.bytes("2026-12-13.csv"), kHeader + first + second);

    // Shutdown writes what is pending and waits for the disk.
    f.add(readingAt("2026-12-13T13:00:02.000Z", 1, "a", 3.0f));
    // flush writes what is pending and reports whether it succeeded.
    QVERIFY(f.recorder.flush());
    QCOMPARE(f.bytes("2026-12-13.csv"),
             kHeader + first + second + "2026-12-13T13:00:02.000Z,2026-12-13T14:00:02.000+01:00,1,a,3,\n");
}

void TestRecorder::timersWriteWithoutHelp()
{
    // The one real-time case: the timers are running and hand the row over on their own.
    RecorderFixture f;
    f.add(readingAt("2026-12-13T13:00:00.000Z", 1, "a", 1.0f));
    // QTRY_COMPARE keeps running the event loop and retries the comparison until it holds or the
    // default timeout runs out, so the recorder's own timers must do the hand-over.
    QTRY_COMPARE(f.bytes("2026-12-13.csv"), kHeader + "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,a,1,\n");
}

void TestRecorder::floodIsHandedOverInBoundedBatches()
{
    RecorderFixture f;
    const QByteArray row = "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,MyLabel1,1.5,\n";
    // The row is 71 bytes long, and rows is one and a half batches' worth of them, rounded down by
    // integer division.
    const qint64 rows = 3 * Recorder::kBatchBytes / row.size() / 2;

    // Rows are added in a tight loop with no timer tick and no explicit hand-over, so any bytes in
    // the file come from addReading itself handing over once a batch is full.
    for (qint64 n = 0; n < rows; ++n)
        f.recorder.addReading(utcMs("2026-12-13T13:00:00.000Z"), 1, "MyLabel1", 1.5f);

    // Without a timer tick, a full batch of whole rows is in the file already and the rest waits.
    const qint64 written = QFileInfo(f.path("2026-12-13.csv")).size() - kHeader.size();
    // At least one whole batch has been written, but not all rows, and the byte count is a
    // multiple of 71, so no row was written in part.
    QVERIFY2(written >= Recorder::kBatchBytes && written < rows * row.size() && written % row.size() == 0,
             qPrintable(QString::number(written)));
    QVERIFY(f.recorder.flush());
    QCOMPARE(f.bytes("2026-12-13.csv"), kHeader + row.repeated(rows));
}

void TestRecorder::switchedOffWritesNothing()
{
    RecorderFixture f;
    f.add(readingAt("2026-12-13T13:00:00.000Z", 1, "a", 1.0f));
    // Switching off does not drop the reading accepted before it; the following flush still writes
    // it.
    f.recorder.setEnabled(false); // what was accepted while on is still written
    // These two rows arrive while recording is off; they are never written, not even after
    // recording is switched on again.
    f.add({readingAt("2026-12-13T13:00:01.000Z", 1, "a", 2.0f), eventAt("2026-12-13T13:00:02.000Z", EventKind::Stopped)});
    QVERIFY(f.recorder.flush());
    QCOMPARE(f.bytes("2026-12-13.csv"), kHeader + "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,a,1,\n");

    f.recorder.setEnabled(true);
    f.add(readingAt("2026-12-13T13:00:03.000Z", 1, "a", 4.0f));
    QVERIFY(f.recorder.flush());
    QCOMPARE(f.bytes("2026-12-13.csv"), kHeader
                                            + "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,a,1,\n"
                                              "2026-12-13T13:00:03.000Z,2026-12-13T14:00:03.000+01:00,1,a,4,\n");
}

void TestRecorder::failureIsReportedAndResumeCountsLostReadings_data()
{
    QTest::addColumn<QString>("kind");

    // Neither of these two yields to root, so the failure is tested whoever runs the tests.
    QTest::newRow("folder's parent is a regular file") << "parent is a file";
    QTest::newRow("a regular file where the folder goes") << "file at folder";
    QTest::newRow("read-only parent folder") << "read-only parent";
}

void TestRecorder::failureIsReportedAndResumeCountsLostReadings()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString blocker;
    QString folder = dir.filePath("monitor-records");
    // The parent path is a regular file, so the records folder can never be created under it.
    if (kind == "parent is a file") {
        blocker = dir.filePath("parent");
        QVERIFY(writeBytes(blocker, "a file, not a folder"));
        folder = blocker + "/monitor-records";
    } else if (kind == "file at folder") {
        // A regular file already sits at the folder's own path.
        blocker = folder;
        QVERIFY(writeBytes(blocker, "a file, not a folder"));
    } else {
#ifndef Q_OS_UNIX
        QSKIP("a folder's read-only mark stops no new file on Windows; the other rows cover an unwritable folder");
#endif
        if (isPrivileged())
            QSKIP("permissions do not stop root; the other rows cover an unwritable folder");
        // The parent keeps read and search rights but loses write, so the records folder cannot be
        // created inside it.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // Undoes whichever cause was set up: removes the blocking file, or gives the owner write
    // access back; returns whether that worked.
    const auto removeCause = [&] {
        if (!blocker.isEmpty())
            return QFile::remove(blocker);
        return QFile::setPermissions(dir.path(),
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };

    Recorder recorder(folder, berlin());
    // failingChanged carries two arguments, whether recording is failing and the reason text; the
    // spy records each emission.
    QSignalSpy failing(&recorder, &Recorder::failingChanged);
    recorder.addReading(utcMs("2026-12-13T13:00:00.000Z"), 1, "a", 1.0f);
    recorder.addEvent(utcMs("2026-12-13T13:00:00.500Z"), MonitorEvent::ofChannel(EventKind::Stale, 1), "a");
    recorder.addReading(utcMs("2026-12-13T13:00:01.000Z"), 2, "b", 2.0f);
    // The first hand-over fails, so the two readings and one event pending at that point count as
    // lost, in addition to those that come later.
    recorder.onHandOverDue();

    QCOMPARE(failing.size(), 1);
    QCOMPARE(failing.at(0).at(0).toBool(), true);
    const QString reason = failing.at(0).at(1).toString();
    const QString filePath = QDir::toNativeSeparators(QDir(folder).filePath("2026-12-13.csv"));
    // The reason must name the day file's path and add more than 16 characters explaining why.
    QVERIFY2(reason.contains(filePath) && reason.size() > filePath.size() + 16, qPrintable(reason)); // and why
    QVERIFY(recorder.isFailing());
    QCOMPARE(recorder.failureReason(), reason);

    // Readings go on arriving while it fails: counted, not kept.
    for (int n = 0; n < 1000; ++n)
        recorder.addReading(utcMs("2026-12-13T13:00:02.000Z") + n, 1 + n % 8, "c", float(n));
    recorder.addEvent(utcMs("2026-12-13T13:00:03.000Z"), MonitorEvent::of(EventKind::Stopped));
    // 1000 readings here plus the 2 from the failed hand-over make 1002; the stale event and the
    // stopped event make 2.
    QCOMPARE(recorder.lostReadings(), 1002);
    QCOMPARE(recorder.lostEvents(), 2);

    // A retry while the cause stays changes nothing and says nothing new.
    recorder.setClock([] { return utcMs("2026-12-13T13:00:10.000Z"); });
    recorder.onRetryDue();
    QVERIFY(recorder.isFailing());
    // A failed retry while already failing emits no second signal.
    QCOMPARE(failing.size(), 1);

    QVERIFY(removeCause());
    recorder.setClock([] { return utcMs("2026-12-13T13:00:20.000Z"); });
    recorder.onRetryDue();
    QCOMPARE(failing.size(), 2);
    // Recovery emits failingChanged(false, empty reason) exactly once.
    QCOMPARE(failing.at(1), (QList<QVariant>{false, QString()}));
    QVERIFY(!recorder.isFailing());

    recorder.addReading(utcMs("2026-12-13T13:00:21.000Z"), 1, "a", 5.0f);
    QVERIFY(recorder.flush());
    // The resume row, stamped with the clock time of the successful retry, records both counts;
    // none of the lost rows appear in the file.
    QCOMPARE(readBytes(QDir(folder).filePath("2026-12-13.csv")),
             kHeader
                 + "2026-12-13T13:00:20.000Z,2026-12-13T14:00:20.000+01:00,,,,record resumed 1002 readings and 2 events lost\n"
                   "2026-12-13T13:00:21.000Z,2026-12-13T14:00:21.000+01:00,1,a,5,\n");
}

void TestRecorder::fullDiskKeepsOnlyWholeRowsAndCountsTheRest()
{
#ifndef Q_OS_UNIX
    QSKIP("file size limits are a Unix facility");
#else
    RecorderFixture f;
    QSignalSpy failing(&f.recorder, &Recorder::failingChanged);
    const QByteArray rows[] = {
        "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,a,1,\n",
        "2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,2,b,2,\n",
        "2026-12-13T13:00:02.000Z,2026-12-13T14:00:02.000+01:00,,,,stale\n",
        "2026-12-13T13:00:03.000Z,2026-12-13T14:00:03.000+01:00,3,c,3,\n",
    };
    // The header, the first row and half the second fit. The size limit stops the write there,
    // the way a full disk does, and with the signal ignored it fails with EFBIG, as the monitor
    // meets it.
    const qsizetype fits = kHeader.size() + rows[0].size() + rows[1].size() / 2;

    f.add({readingAt("2026-12-13T13:00:00.000Z", 1, "a", 1.0f), readingAt("2026-12-13T13:00:01.000Z", 2, "b", 2.0f),
           eventAt("2026-12-13T13:00:02.000Z", EventKind::Stale), readingAt("2026-12-13T13:00:03.000Z", 3, "c", 3.0f)});
    rlimit oldLimit{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &oldLimit) == 0);
    rlimit limit = oldLimit;
    limit.rlim_cur = rlim_t(fits);
    // SIGXFSZ is ignored before the limit is set; otherwise going over the size limit would end
    // the test process instead of making the write fail.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    f.recorder.onHandOverDue();
    const QByteArray whileFull = f.bytes("2026-12-13.csv");
    f.recorder.addReading(utcMs("2026-12-13T13:00:04.000Z"), 4, "d", 4.0f);
    f.recorder.addEvent(utcMs("2026-12-13T13:00:05.000Z"), MonitorEvent::ofChannel(EventKind::Fresh, 4), "d");
    f.recorder.setClock([] { return utcMs("2026-12-13T13:00:10.000Z"); });
    f.recorder.onRetryDue(); // the disk is still full
    // The old limit and handler are restored before any QCOMPARE, because a failed comparison
    // returns early and would leave the process limited.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    // Nothing of the cut row stays: every row in the file has all its fields.
    QCOMPARE(whileFull, kHeader + rows[0]);
    QCOMPARE(failing.size(), 1);
    QVERIFY2(failing.at(0).at(1).toString().contains(QDir::toNativeSeparators(f.path("2026-12-13.csv"))),
             qPrintable(failing.at(0).at(1).toString()));
    // Three readings are lost: the cut row 1, row 3 that came after it, and reading 4 added while
    // the disk was full; the two events are the stale and fresh events.
    QCOMPARE(f.recorder.lostReadings(), 3); // the cut one, the one after it, the one while full
    QCOMPARE(f.recorder.lostEvents(), 2);

    f.recorder.setClock([] { return utcMs("2026-12-13T13:00:20.000Z"); });
    // The second retry runs after the limit is lifted: it clears the failure and appends the
    // resume row straight after row 0.
    f.recorder.onRetryDue();
    QCOMPARE(failing.size(), 2);
    QVERIFY(!f.recorder.isFailing());
    QCOMPARE(f.bytes("2026-12-13.csv"),
             kHeader + rows[0]
                 + "2026-12-13T13:00:20.000Z,2026-12-13T14:00:20.000+01:00,,,,record resumed 3 readings and 2 events lost\n");
#endif
}

void TestRecorder::dayFileEmptiedInPlaceStartsAgainWithTheHeader_data()
{
    QTest::addColumn<qint64>("keptBytes");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray first = "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,a,1,\n";
    const QByteArray second = "2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,a,2,\n";
    const QByteArray later = "2026-12-13T13:00:02.000Z,2026-12-13T14:00:02.000+01:00,1,a,3,\n";
    // As a log rotation by copy and truncation leaves it.
    QTest::newRow("emptied") << qint64(0) << kHeader + later;
    QTest::newRow("cut inside the header") << qint64(10) << kHeader + later;
    QTest::newRow("cut inside a row") << qint64(kHeader.size() + first.size() + 7) << kHeader + first + later;
    QTest::newRow("cut after a whole row") << qint64(kHeader.size() + first.size()) << kHeader + first + later;
    QTest::newRow("left alone") << qint64(kHeader.size() + first.size() + second.size())
                                << kHeader + first + second + later;
}

void TestRecorder::dayFileEmptiedInPlaceStartsAgainWithTheHeader()
{
    QFETCH(qint64, keptBytes);
    QFETCH(QByteArray, expected);
    RecorderFixture f;
    f.add({readingAt("2026-12-13T13:00:00.000Z", 1, "a", 1.0f), readingAt("2026-12-13T13:00:01.000Z", 1, "a", 2.0f)});
    f.recorder.onHandOverDue();

    QFile file(f.path("2026-12-13.csv"));
    // Truncates the day file on disk while the recorder has already written it, as truncating it
    // in place from outside would.
    QVERIFY(file.resize(keptBytes));
    f.add(readingAt("2026-12-13T13:00:02.000Z", 1, "a", 3.0f));
    f.recorder.onHandOverDue();

    QCOMPARE(f.bytes("2026-12-13.csv"), expected);
    QVERIFY(!f.recorder.isFailing());
}

void TestRecorder::linksAndOtherKindsOfFileAreNotWrittenThrough_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");

    QTest::newRow("link to another file") << "link" << "symbolic link";
    QTest::newRow("link to nowhere") << "dangling link" << "symbolic link";
    QTest::newRow("named pipe") << "fifo" << "not a regular file";
    // An empty "why" matches any reason, so for the folder only the path in the reason is checked.
    QTest::newRow("folder") << "folder" << "";
}

void TestRecorder::linksAndOtherKindsOfFileAreNotWrittenThrough()
{
#ifndef Q_OS_UNIX
    QSKIP("links and named pipes are made here the Unix way");
#else
    QFETCH(QString, kind);
    QFETCH(QString, why);
    RecorderFixture f;
    QVERIFY(QDir().mkpath(f.folder));
    const QString dayFile = f.path("2026-12-13.csv");
    // victim lies outside the records folder, so a write that followed the link would land there.
    const QString victim = f.dir.filePath("victim");
    const QByteArray victimBytes = "someone's last line, not ended";
    if (kind == "link") {
        QVERIFY(writeBytes(victim, victimBytes));
        QVERIFY(QFile::link(victim, dayFile));
    } else if (kind == "dangling link") {
        QVERIFY(QFile::link(victim, dayFile));
    } else if (kind == "fifo") {
        // A named pipe with owner read and write rights, in place of the day file.
        QVERIFY(::mkfifo(QFile::encodeName(dayFile).constData(), 0600) == 0);
    } else {
        QVERIFY(QDir().mkdir(dayFile));
    }
    QSignalSpy failing(&f.recorder, &Recorder::failingChanged);

    f.add({readingAt("2026-12-13T13:00:00.000Z", 1, "a", 1.0f), eventAt("2026-12-13T13:00:01.000Z", EventKind::Stale, 1, "a")});
    f.recorder.onHandOverDue();
    // The retry finds the same obstacle and must not emit a second signal.
    f.recorder.onRetryDue();

    QCOMPARE(failing.size(), 1);
    const QString reason = failing.at(0).at(1).toString();
    QVERIFY2(reason.contains(QDir::toNativeSeparators(dayFile)) && reason.contains(why), qPrintable(reason));
    // The link target keeps its bytes unchanged; in the other cases the target must still not
    // exist, so nothing was created through a link.
    if (kind == "link")
        QCOMPARE(readBytes(victim), victimBytes);
    else
        QVERIFY(!QFileInfo::exists(victim));
    // One reading and one stale event were pending, and both are counted as lost.
    QCOMPARE(f.recorder.lostReadings(), 1);
    QCOMPARE(f.recorder.lostEvents(), 1);
#endif
}

void TestRecorder::secondWriterInOneFolderWaitsForTheFirst()
{
    RecorderFixture f;
    const QByteArray first = "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,a,1,\n";
    f.add(readingAt("2026-12-13T13:00:00.000Z", 1, "a", 1.0f));
    f.recorder.onHandOverDue();

    {
        // Two copies under other names can be given one records folder.
        auto second = std::make_unique<Recorder>(f.folder, berlin());
        QSignalSpy failing(second.get(), &Recorder::failingChanged);
        second->addEvent(utcMs("2026-12-13T13:00:00.500Z"), MonitorEvent::of(EventKind::Started));
        second->addReading(utcMs("2026-12-13T13:00:01.000Z"), 1, "b", 9.0f);
        second->onHandOverDue();
        // This event arrives after the failure and is counted with the reading and the started
        // event that were pending at the failed hand-over.
        second->addEvent(utcMs("2026-12-13T13:00:02.000Z"), MonitorEvent::portError(5));

        QCOMPARE(failing.size(), 1);
        QCOMPARE(failing.at(0).at(1).toString(),
                 QStringLiteral("recorded by another running copy (pid %1)").arg(QCoreApplication::applicationPid()));
        // Nothing from the second recorder reached the file.
        QCOMPARE(f.bytes("2026-12-13.csv"), kHeader + first);

        // The first one ends; the second takes over at its next try and says what it missed.
        f.recorder.addReading(utcMs("2026-12-13T13:00:03.000Z"), 1, "a", 2.0f);
        QVERIFY(f.recorder.flush());
        // Switching the first recorder off lets the second take over at its next retry.
        f.recorder.setEnabled(false);
        second->setClock([] { return utcMs("2026-12-13T13:00:10.000Z"); });
        second->onRetryDue();
        QCOMPARE(failing.size(), 2);
        QVERIFY(second->flush());
    }
    // The first recorder's rows come first, then the second's resume row: 1 reading (b) and 2
    // events (started, port error) lost.
    QCOMPARE(f.bytes("2026-12-13.csv"),
             kHeader + first
                 + "2026-12-13T13:00:03.000Z,2026-12-13T14:00:03.000+01:00,1,a,2,\n"
                   "2026-12-13T13:00:10.000Z,2026-12-13T14:00:10.000+01:00,,,,record resumed 1 readings and 2 events lost\n");
}

void TestRecorder::lockOfAnEndedCopyIsTakenOver()
{
#ifndef Q_OS_UNIX
    QSKIP("the ended process is made with a Unix shell");
#else
    // A copy killed while recording leaves its lock behind, naming a process that has ended.
    QProcess shell;
    // The shell prints its own pid and exits, which gives the number of a process that has just
    // ended.
    shell.start("/bin/sh", {"-c", "echo $$"});
    QVERIFY(shell.waitForFinished());
    const QByteArray endedPid = shell.readAllStandardOutput().trimmed();
    QVERIFY(endedPid.toLongLong() > 0);
    RecorderFixture f;
    QVERIFY(QDir().mkpath(f.folder));
    // The lock file is written as the pid, a program name and this machine's host name, one per
    // line, so the recorder finds a lock from this host whose process has ended.
    QVERIFY(writeBytes(f.path(Recorder::kLockFileName),
                       endedPid + "\ninstrument-monitor\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
    QSignalSpy failing(&f.recorder, &Recorder::failingChanged);

    f.add(readingAt("2026-12-13T13:00:00.000Z", 1, "a", 1.0f));
    f.recorder.onHandOverDue();

    // The stale lock is taken over without any failure being reported.
    QCOMPARE(failing.size(), 0);
    QCOMPARE(f.bytes("2026-12-13.csv"), kHeader + "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,a,1,\n");
#endif
}

void TestRecorder::removedFileOrFolderIsCreatedAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray later = "2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,a,2,\n";
    QTest::newRow("file removed") << "file" << kHeader + later;
    QTest::newRow("folder removed") << "folder" << kHeader + later;
    // A file that replaces the day file keeps its own content; the new row is appended to it, with
    // no header added.
    QTest::newRow("file replaced") << "replaced" << "another file's line\n" + later;
}

void TestRecorder::removedFileOrFolderIsCreatedAgain()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, expected);
#ifndef Q_OS_UNIX
    // QSKIP returns from the test, so on other platforms nothing below runs.
    QSKIP("Windows removes no file while a program holds it open");
#endif
    RecorderFixture f;
    QSignalSpy failing(&f.recorder, &Recorder::failingChanged);
    f.add(readingAt("2026-12-13T13:00:00.000Z", 1, "a", 1.0f));
    f.recorder.onHandOverDue();
    QVERIFY(QFile::exists(f.path("2026-12-13.csv")));

    if (kind == "file") {
        QVERIFY(QFile::remove(f.path("2026-12-13.csv")));
    } else if (kind == "folder") {
        QVERIFY(QDir(f.folder).removeRecursively());
    } else {
        QVERIFY(writeBytes(f.path("other"), "another file's line\n"));
        QVERIFY(QFile::remove(f.path("2026-12-13.csv")));
        // Renaming a new file over the path puts a different file there, while the recorder may
        // still hold the old, removed one.
        QVERIFY(QFile::rename(f.path("other"), f.path("2026-12-13.csv")));
    }
    f.add(readingAt("2026-12-13T13:00:01.000Z", 1, "a", 2.0f));
    f.recorder.onHandOverDue();

    QCOMPARE(f.bytes("2026-12-13.csv"), expected);
    // None of the three cases is reported as a failure; the recorder writes to whatever is at the
    // path now.
    QCOMPARE(failing.size(), 0);
}

void TestRecorder::switchingOffEndsTheFailure()
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath("monitor-records");
    QVERIFY(writeBytes(blocker, "a file, not a folder"));
    // The folder path is a regular file, so the first hand-over fails.
    Recorder recorder(blocker, berlin());
    QSignalSpy failing(&recorder, &Recorder::failingChanged);
    recorder.addReading(utcMs("2026-12-13T13:00:00.000Z"), 1, "a", 1.0f);
    recorder.onHandOverDue();
    QVERIFY(recorder.isFailing());

    // Switching off ends the failure: failingChanged(false, empty reason) is emitted and the
    // stored reason is cleared.
    recorder.setEnabled(false);

    QCOMPARE(failing.size(), 2);
    QCOMPARE(failing.at(1), (QList<QVariant>{false, QString()}));
    QVERIFY(!recorder.isFailing());
    QCOMPARE(recorder.failureReason(), QString());
}

// Runs the test class without a GUI application; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
