// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "record_fixture.h"

#include "record/record_file_name.h"
#include "record/record_reader.h"
#include "record/recorder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace RecordTest;

namespace {

// Outcome of one readRecordFile call: the flag it returned, the reason it filled in, and every row
// it handed to the callback, in the order they came.
struct ReadResult
{
    bool ok = false;
    QString error;
    QList<RecordRow> rows;
};

// Passes the optional cancel flag straight through; rows are gathered by a callback that captures
// result by reference, so they arrive in file order without any copying step of their own.
ReadResult readAll(const QString &path, const std::atomic_bool *cancel = nullptr)
{
    ReadResult result;
    result.ok = readRecordFile(path, [&](const RecordRow &row) { result.rows.append(row); }, &result.error, cancel);
    return result;
}

// A day file holding `bytes`, in a folder that lives as long as the object.
struct DayFile
{
    // path is built from dir in the initialiser list, which works only because dir is declared
    // before path and so is constructed first; swapping the two members would call filePath on an
    // unmade folder.
    explicit DayFile(const QByteArray &bytes)
        : path(dir.filePath("2026-12-13.csv"))
    {
        writeBytes(path, bytes);
    }

    QTemporaryDir dir;
    QString path;
};

// Every skipped-line case puts its bytes between these two good rows, so a bad middle line that
// swallowed a neighbour would show up as a missing reading or a missing stopped event.
const QByteArray kFirstLine = "2026-12-13T13:00:00.000Z,2026-12-13T14:00:00.000+01:00,1,MyLabel1,21.5,\n";
const QByteArray kLastLine = "2026-12-13T13:00:02.000Z,2026-12-13T14:00:02.000+01:00,,,,stopped\n";

} // namespace

class TestRecordReader : public QObject
{
    Q_OBJECT

private slots:
    void readsBackWhatTheRecorderWrote();
    void readsAFloodAcrossItsChunks();
    void skipsLinesItCannotRead_data();
    void skipsLinesItCannotRead();
    void unterminatedQuoteTakesOnlyItsOwnLine();
    void cancelStopsEarly();
    void missingFileGivesReason();
    void fileNameIsTheIsoDate_data();
    void fileNameIsTheIsoDate();
};

void TestRecordReader::readsBackWhatTheRecorderWrote()
{
    // The rows cover quoting, a bare LF and a CR LF inside labels, UTF-8 text, negative zero, the
    // smallest denormal, the largest float, max/3 and an empty label; read.rows must equal this
    // list one for one, so every value must survive the text form.
    const QList<RecordRow> rows = {
        eventAt("2026-12-13T13:00:00.000Z", EventKind::Started),
        eventAt("2026-12-13T13:00:00.100Z", MonitorEvent::found("Name, with \"quotes\"")),
        readingAt("2026-12-13T13:00:01.000Z", 1, "MyLabel1", 21.5f),
        readingAt("2026-12-13T13:00:01.001Z", 2, "Temp, \"inner\"", 0.1f),
        readingAt("2026-12-13T13:00:01.002Z", 3, "two\nlines", -0.0f),
        readingAt("2026-12-13T13:00:01.003Z", 4, "cr\r\nlf", std::numeric_limits<float>::denorm_min()),
        readingAt("2026-12-13T13:00:01.004Z", 5, QString::fromUtf8("\xc2\xb0" "C \xe2\x82\xac"), std::numeric_limits<float>::max()),
        readingAt("2026-12-13T13:00:01.005Z", 6, "", -std::numeric_limits<float>::lowest() / 3),
        readingAt("2026-12-13T13:00:01.006Z", 8, "\"", 1.0f / 3.0f),
        eventAt("2026-12-13T13:00:02.000Z", EventKind::Stale, 7, "Flow"),
        eventAt("2026-12-13T13:00:03.000Z", MonitorEvent::portError(12)),
        eventAt("2026-12-13T13:00:04.000Z", EventKind::Stopped),
    };
    QTemporaryDir dir;
    {
        // The recorder lives in its own scope, so flush has written everything and the recorder is
        // gone before the file is read back.
        Recorder recorder(dir.path(), berlin());
        for (const RecordRow &row : rows) {
            // A row with a value is a reading; any other row is taken to carry an event, which is
            // then dereferenced.
            if (row.value)
                recorder.addReading(row.utcMs, row.channel, row.label, *row.value);
            else
                recorder.addEvent(row.utcMs, *row.event, row.label);
        }
        QVERIFY(recorder.flush());
    }

    const ReadResult read = readAll(dir.filePath("2026-12-13.csv"));

    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.rows, rows);
}

void TestRecordReader::readsAFloodAcrossItsChunks()
{
    // Many rows, some with quoted line breaks, so that reading in pieces cuts records everywhere:
    // inside timestamps, inside quoted fields, between CR and LF.
    QList<RecordRow> rows;
    const qint64 start = utcMs("2026-12-13T00:00:00.000Z");
    // 60,000 rows 250 ms apart span 15,000,000 ms, about 4 h 10 min from 00:00Z (01:00 Berlin
    // time), so all of them land in the one day file that is read back.
    for (int n = 0; n < 60'000; ++n) {
        const int channel = 1 + n % 8;
        // Every seventh label holds CR LF, a comma and quotes; channels run 1 to 8, for example n
        // = 9 gives channel 2.
        const QString label = n % 7 == 0 ? QStringLiteral("label\r\n%1, \"q\"").arg(n / 7) : QStringLiteral("Ch%1").arg(channel);
        rows.append(RecordRow{start + n * 250, channel, label, float(n) * 0.37f, {}});
    }
    QTemporaryDir dir;
    {
        Recorder recorder(dir.path(), berlin());
        for (const RecordRow &row : rows)
            recorder.addReading(row.utcMs, row.channel, row.label, *row.value);
        QVERIFY(recorder.flush());
    }

    const ReadResult read = readAll(dir.filePath("2026-12-13.csv"));

    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.rows, rows);
}

void TestRecordReader::skipsLinesItCannotRead_data()
{
    // "between" is inserted between kFirstLine and kLastLine; "readBetween" is the list of rows
    // expected from those bytes, which for most cases is empty.
    QTest::addColumn<QByteArray>("between");
    QTest::addColumn<QList<RecordRow>>("readBetween");

    const QList<RecordRow> none;
    QTest::newRow("line cut by a crash, then a fresh line")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:0\n") << none;
    QTest::newRow("cut inside a quoted label, closed when writing went on")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,\"Temp, in\"\n") << none;
    QTest::newRow("foreign text") << QByteArray("hello, world\n") << none;
    QTest::newRow("empty line") << QByteArray("\n") << none;
    QTest::newRow("binary junk") << QByteArray("\x00\x01\xff,\xfe\x00\n", 7) << none;
    QTest::newRow("second header") << QByteArray("time_utc,time_local,channel,label,value,event\n") << none;
    QTest::newRow("damaged header") << QByteArray("time_utc,time_loc\n") << none;
    QTest::newRow("older format of five columns")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,MyLabel1,22\n") << none;
    QTest::newRow("seven columns")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,MyLabel1,22,,x\n") << none;
    // 14:00:01+02:00 is 12:00:01Z, one hour away from the UTC column, so the two times name
    // different moments and the line is dropped.
    QTest::newRow("local time another moment than UTC")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+02:00,1,MyLabel1,22,\n") << none;
    QTest::newRow("local time with Z")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T13:00:01.000Z,1,MyLabel1,22,\n") << none;
    QTest::newRow("impossible date")
        << QByteArray("2026-02-30T13:00:01.000Z,2026-02-30T14:00:01.000+01:00,1,MyLabel1,22,\n") << none;
    QTest::newRow("hour 24") << QByteArray("2026-12-13T24:00:01.000Z,2026-12-14T01:00:01.000+01:00,1,a,22,\n") << none;
    QTest::newRow("seconds without milliseconds")
        << QByteArray("2026-12-13T13:00:01Z,2026-12-13T14:00:01+01:00,1,MyLabel1,22,\n") << none;
    QTest::newRow("channel 9") << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,9,a,22,\n") << none;
    QTest::newRow("channel 0") << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,0,a,22,\n") << none;
    QTest::newRow("decimal comma value")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,a,\"22,5\",\n") << none;
    QTest::newRow("value with a unit") << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,a,22V,\n") << none;
    QTest::newRow("value beyond single precision")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,a,1e39,\n") << none;
    QTest::newRow("reading without a channel")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,,a,22,\n") << none;
    QTest::newRow("value on an event without a channel")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,,,22,started\n") << none;
    QTest::newRow("an event no kind of this program names")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,,,,calibrated\n") << none;
    QTest::newRow("neither value nor event")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,a,,\n") << none;
    QTest::newRow("quote inside an unquoted field")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,a\"b,22,\n") << none;
    QTest::newRow("text after a closing quote")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,\"a\"b,22,\n") << none;

    // Rows from here on are read, not skipped: CR LF endings, fully quoted fields, where the empty
    // quoted event field means no event, and a quoted event name with a space.
    QTest::newRow("CR LF line ends are read")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,a,22,\r\n"
                      "2026-12-13T13:00:01.500Z,2026-12-13T14:00:01.500+01:00,,,,\"no response\"\r\n")
        << QList{readingAt("2026-12-13T13:00:01.000Z", 1, "a", 22.0f), eventAt("2026-12-13T13:00:01.500Z", EventKind::NoResponse)};
    QTest::newRow("every field quoted, as a spreadsheet may save it")
        << QByteArray("\"2026-12-13T13:00:01.000Z\",\"2026-12-13T14:00:01.000+01:00\",\"1\",\"a\",\"22\",\"\"\n")
        << QList{readingAt("2026-12-13T13:00:01.000Z", 1, "a", 22.0f)};
    // A single row can carry both a value and an event about the same channel.
    RecordRow alarm = readingAt("2026-12-13T13:00:01.000Z", 1, "a", 22.5f);
    alarm.event = MonitorEvent::ofChannel(EventKind::AlarmHigh, 1);
    QTest::newRow("an event about a channel with the channel's value")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,a,22.5,alarm high\n")
        << QList{alarm};
    // 13:00:01Z less 5 h 30 min is 07:30:01, so the local column agrees with UTC even with an
    // offset other than Berlin's.
    QTest::newRow("time before a negative offset")
        << QByteArray("2026-12-13T13:00:01.000Z,2026-12-13T07:30:01.000-05:30,1,a,22,\n")
        << QList{readingAt("2026-12-13T13:00:01.000Z", 1, "a", 22.0f)};
}

void TestRecordReader::skipsLinesItCannotRead()
{
    QFETCH(QByteArray, between);
    QFETCH(QList<RecordRow>, readBetween);
    // The same header, first line and last line frame every data row, so only the middle part
    // differs between cases.
    const DayFile file(kHeader + kFirstLine + between + kLastLine);

    const ReadResult read = readAll(file.path);

    QVERIFY2(read.ok, qPrintable(read.error));
    // Whatever the middle yields must sit between the first reading and the stopped event, in that
    // order.
    const QList<RecordRow> expected = QList{readingAt("2026-12-13T13:00:00.000Z", 1, "MyLabel1", 21.5f)} + readBetween
        + QList{eventAt("2026-12-13T13:00:02.000Z", EventKind::Stopped)};
    QCOMPARE(read.rows, expected);
}

void TestRecordReader::unterminatedQuoteTakesOnlyItsOwnLine()
{
    // A quote that never closes would make the rest of the file one field; only its line goes.
    const DayFile file(kHeader + kFirstLine + "2026-12-13T13:00:01.000Z,2026-12-13T14:00:01.000+01:00,1,\"open\n" + kLastLine
                       + "2026-12-13T13:00:03.000Z,2026-12-13T14:00:03.000+01:00,1,cut");

    const ReadResult read = readAll(file.path);

    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.rows, (QList{readingAt("2026-12-13T13:00:00.000Z", 1, "MyLabel1", 21.5f),
                               eventAt("2026-12-13T13:00:02.000Z", EventKind::Stopped)}));
}

void TestRecordReader::cancelStopsEarly()
{
    // Far more rows than one piece of reading holds, so that there is something left to stop.
    const DayFile file(kHeader + kFirstLine.repeated(50'000));
    std::atomic_bool cancel = false;
    int seen = 0;
    QString error;

    const bool ok = readRecordFile(
        file.path,
        [&](const RecordRow &) {
            // Cancel is raised inside the callback on the tenth row; the reader may deliver a few
            // more before it checks the flag, so the check below accepts any count from 10 up to,
            // but not including, 50,000.
            if (++seen == 10)
                cancel = true;
        },
        &error, &cancel);

    // A cancelled read reports failure and names the file, in native separators, in its reason.
    QVERIFY(!ok);
    QVERIFY2(error.contains(QDir::toNativeSeparators(file.path)), qPrintable(error));
    QVERIFY2(seen >= 10 && seen < 50'000, qPrintable(QString::number(seen)));
}

void TestRecordReader::missingFileGivesReason()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("2026-12-13.csv");
    int seen = 0;
    QString error;

    // The cancel pointer is left out here, so the read runs with no way to stop it early.
    QVERIFY(!readRecordFile(path, [&](const RecordRow &) { ++seen; }, &error));

    QCOMPARE(seen, 0);
    // More than ten characters beyond the path are required, so the reason must say why and not
    // only which file.
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)) && error.size() > path.size() + 10, qPrintable(error));
}

void TestRecordReader::fileNameIsTheIsoDate_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("expected");

    // Month and day are zero-padded: 9 March 2026 gives 2026-03-09.csv.
    QTest::newRow("single-digit month and day") << QDate(2026, 3, 9) << "2026-03-09.csv";
    QTest::newRow("last day of the year") << QDate(2026, 12, 31) << "2026-12-31.csv";
}

void TestRecordReader::fileNameIsTheIsoDate()
{
    QFETCH(QDate, day);
    QFETCH(QString, expected);

    QCOMPARE(recordFileName(day), expected);
}

// Runs the test class without a GUI application; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRecordReader)
#include "tst_record_reader.moc"
