// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "history/reading_export.h"
#include "history/reading_history.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));
constexpr qint64 kSecond = 1000;
// 2026-12-13 22:59:58.000 UTC, two seconds before midnight in Berlin.
constexpr qint64 kLate = 1'797'202'798'000;

RecordRow reading(qint64 utcMs, int channel, float value)
{
    return {utcMs, channel, {}, value, {}};
}

// Stands in for the record: the rows of each day's file, as its reader hands them over.
struct FakeRecord
{
    QTemporaryDir dir;
    std::map<QString, QList<RecordRow>> rows;
    QString unreadable; // a file that exists but cannot be read

    QString dayFile(QDate day) const { return dir.filePath(day.toString(Qt::ISODate) + QLatin1String(".csv")); }
    void write(QDate day, const QList<RecordRow> &dayRows)
    {
        rows[dayFile(day)] = dayRows;
        QFile(dayFile(day)).open(QIODevice::WriteOnly); // the export asks for files that exist
    }
    ReadingExport exportOf(const ReadingHistory &history)
    {
        return ReadingExport(
            history,
            [this](const QString &path, const HistoryLoader::RowSink &onRow, QString *error, const std::atomic_bool *) {
                if (path == unreadable) {
                    *error = QStringLiteral("Cannot read %1").arg(QFileInfo(path).fileName());
                    return false;
                }
                for (const RecordRow &row : rows.at(path))
                    onRow(row);
                return true;
            },
            [this](QDate day) { return dayFile(day); });
    }
};

QByteArray exported(const ReadingExport &readings, qint64 fromMs, qint64 toMs, QString *error = nullptr)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (!readings.write(out, {{1, QStringLiteral("Flow")}, {2, QStringLiteral("Level")}}, fromMs, toMs, kBerlin, error))
        return "<failed>";
    return out.data();
}

} // namespace

// What the trend's "Export CSV" holds: the readings themselves, from the record and from memory.
class TestReadingExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyRecordedReadingOfTheRangeAndThenWhatOnlyMemoryHolds();
    void withoutARecordTheHistoryIsExported();
    void anUnreadableDayFileFailsWithItsReason();
};

void TestReadingExport::everyRecordedReadingOfTheRangeAndThenWhatOnlyMemoryHolds()
{
    FakeRecord record;
    // Six readings of channel 1 within one second: memory keeps its lowest and highest, the
    // record every one. The range crosses midnight, so both days' files are read.
    const QDate day(2026, 12, 13);
    record.write(day, {reading(kLate - kSecond, 1, 99.0f), // before the range
                       reading(kLate, 1, 1.0f), reading(kLate + 100, 1, 5.0f), reading(kLate + 200, 1, 2.0f),
                       reading(kLate + 300, 1, 4.0f), reading(kLate + 400, 1, 3.0f), reading(kLate + 400, 2, 7.0f),
                       reading(kLate + 500, 3, 8.0f), // a channel not exported
                       {kLate + 500, 1, {}, 3.0f, MonitorEvent::ofChannel(EventKind::AlarmHigh, 1)}, // no reading
                       {kLate + 600, 0, {}, std::nullopt, MonitorEvent::of(EventKind::PortLost)}});
    record.write(day.addDays(1), {reading(kLate + 2 * kSecond, 2, 6.0f)});
    ReadingHistory history(kLate + 2 * kSecond);
    for (const qint64 ms : {qint64(0), qint64(100), qint64(200), qint64(300), qint64(400)})
        history.append(1, kLate + ms, float(ms));
    history.append(2, kLate + 2 * kSecond, 6.0f);
    // Newer than anything the record holds yet: only memory has it.
    history.append(1, kLate + 3 * kSecond, 9.0f);

    QCOMPARE(exported(record.exportOf(history), kLate, kLate + 10 * kSecond),
             QByteArray("time_utc,time_local,Flow,Level\n"
                        "2026-12-13T22:59:58.000Z,2026-12-13T23:59:58.000+01:00,1,\n"
                        "2026-12-13T22:59:58.100Z,2026-12-13T23:59:58.100+01:00,5,\n"
                        "2026-12-13T22:59:58.200Z,2026-12-13T23:59:58.200+01:00,2,\n"
                        "2026-12-13T22:59:58.300Z,2026-12-13T23:59:58.300+01:00,4,\n"
                        "2026-12-13T22:59:58.400Z,2026-12-13T23:59:58.400+01:00,3,7\n"
                        "2026-12-13T23:00:00.000Z,2026-12-14T00:00:00.000+01:00,,6\n"
                        "2026-12-13T23:00:01.000Z,2026-12-14T00:00:01.000+01:00,9,\n"));
}

void TestReadingExport::withoutARecordTheHistoryIsExported()
{
    ReadingHistory history(kLate);
    history.append(1, kLate - kSecond, 99.0f); // before the range
    history.append(1, kLate, 12.5f);
    history.append(2, kLate, -0.25f);
    history.applyEvent(kLate + kSecond, MonitorEvent::of(EventKind::PortLost)); // a gap is no row
    history.append(2, kLate + 2 * kSecond, 5.0f);
    history.append(1, kLate + 5 * kSecond, 3.0f); // after the range

    QCOMPARE(exported(ReadingExport(history), kLate, kLate + 2 * kSecond),
             QByteArray("time_utc,time_local,Flow,Level\n"
                        "2026-12-13T22:59:58.000Z,2026-12-13T23:59:58.000+01:00,12.5,-0.25\n"
                        "2026-12-13T23:00:00.000Z,2026-12-14T00:00:00.000+01:00,,5\n"));
}

void TestReadingExport::anUnreadableDayFileFailsWithItsReason()
{
    FakeRecord record;
    const QDate day(2026, 12, 13);
    record.write(day, {reading(kLate, 1, 1.0f)});
    record.unreadable = record.dayFile(day);
    ReadingHistory history(kLate);
    history.append(1, kLate, 1.0f);

    QString error;
    QCOMPARE(exported(record.exportOf(history), kLate, kLate + kSecond, &error), QByteArray("<failed>"));
    QCOMPARE(error, QStringLiteral("Cannot read 2026-12-13.csv"));
}

QTEST_GUILESS_MAIN(TestReadingExport)
#include "tst_reading_export.moc"
