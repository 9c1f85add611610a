// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "history/history_loader.h"
#include "history/reading_history.h"

#include "point_list.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace {

// Times are UTC milliseconds; kStart is given to each ReadingHistory as the run's start, and
// record rows from then on count as this run's.
constexpr qint64 kSecond = 1000;
constexpr qint64 kStart = 1'797'163'200'000; // the run's start

// One file as the fake reader sees it: its rows go to the sink in list order, unless failure is
// set, in which case none do and the read fails.
struct FakeFile
{
    QList<RecordRow> rows;
    QString failure; // the reader gives up on the whole file with this reason
};

// Stands in for the record's reader: hands over the rows it was given for each path, as the
// real one hands over the lines it can read and passes over the rest.
class FakeRecord
{
public:
    std::map<QString, FakeFile> files;
    QSemaphore *gate = nullptr;     // when set, reading waits for a release before the first row
    bool endless = false;           // when set, rows keep coming until cancelled

    // The reader captures this, so m_record must outlive every load; files.at throws for a path
    // without an entry, so only such paths may reach it.
    HistoryLoader::FileReader reader()
    {
        return [this](const QString &path, const HistoryLoader::RowSink &onRow, QString *error,
                      const std::atomic_bool *cancel) {
            // Waiting here, before any row, lets a test act while a load is under way.
            if (gate)
                gate->acquire();
            const FakeFile &file = files.at(path);
            if (!file.failure.isEmpty()) {
                *error = file.failure;
                return false;
            }
            for (const RecordRow &row : file.rows)
                onRow(row);
            // Endless rows are channel 1 readings counting down a millisecond at a time from
            // kStart - 1 s, back to kStart - 1 s when the time reaches 1, so all stay before this
            // run; the loop ends only once cancel is set.
            for (qint64 ms = kStart - kSecond; endless && !*cancel; ms = ms > 1 ? ms - 1 : kStart - kSecond)
                onRow({ms, 1, {}, 1.0f, {}});
            return true;
        };
    }
};

RecordRow reading(qint64 utcMs, int channel, float value)
{
    return {utcMs, channel, {}, value, {}};
}

PointList stored(const ReadingHistory &history, int channel)
{
    PointList points;
    history.channel(channel).forEach([&points](const HistoryPoint &point) { points.append(point); });
    return points;
}

} // namespace

class TestHistoryLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void rowsOfEveryFileJoinTheHistory();
    void unreadableFileIsReportedAndTheOthersStillLoad();
    void liveReadingsDuringTheLoadStayAndAreNotDoubled();
    void oneLoadAtATime();
    void destroyingTheLoaderStopsTheRead();

private:
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    // A file on disk for each name: the loader passes over paths that do not exist.
    void touch(const QStringList &paths)
    {
        // An empty file is enough: rows come from the fake reader, not from the file's contents.
        for (const QString &file : paths) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

    QTemporaryDir m_dir;
    FakeRecord m_record;
};

void TestHistoryLoader::init()
{
    // A fresh fake per test, so a gate, endless flag or files left by the previous test cannot
    // leak in; m_dir and the files touched in it stay for the whole run.
    m_record = FakeRecord{};
}

void TestHistoryLoader::rowsOfEveryFileJoinTheHistory()
{
    const QString yesterday = path("2026-12-12.csv");
    const QString today = path("2026-12-13.csv");
    touch({yesterday, today});
    // Channel 12 and the NaN reading are ignored and Stopped breaks channel 1 at -7170 s; Started
    // at -60 s adds no second break, and channel 2 has nothing before it to separate.
    m_record.files[yesterday].rows = {
        reading(kStart - 7200 * kSecond, 1, 1.0f),
        reading(kStart - 7190 * kSecond, 12, 99.0f), // a reading of a channel that does not exist
        {kStart - 7185 * kSecond, 1, {}, std::nanf(""), {}},
        reading(kStart - 7180 * kSecond, 1, 2.0f),
        {kStart - 7170 * kSecond, 0, {}, std::nullopt, MonitorEvent::of(EventKind::Stopped)},
    };
    m_record.files[today].rows = {
        {kStart - 60 * kSecond, 0, {}, std::nullopt, MonitorEvent::of(EventKind::Started)},
        reading(kStart - 50 * kSecond, 1, 3.0f),
        reading(kStart - 50 * kSecond, 2, 30.0f),
    };
    ReadingHistory history(kStart);
    HistoryLoader loader(history, m_record.reader());
    QSignalSpy finished(&loader, &HistoryLoader::finished);

    // load returns true when it starts; no-such-day.csv has no file and is passed over.
    QVERIFY(loader.load({yesterday, today, path("no-such-day.csv")}));
    QVERIFY(finished.wait());

    // The first argument of finished lists the files that failed; empty here.
    QCOMPARE(finished.first().first().toStringList(), QStringList());
    // Each channel's older rows end with a break at its last reading's time, here -50 s, so live
    // readings that follow are not joined to them.
    QCOMPARE(stored(history, 1),
             (PointList{{kStart - 7200 * kSecond, 1.0f}, {kStart - 7180 * kSecond, 2.0f}, gap(kStart - 7170 * kSecond),
                        {kStart - 50 * kSecond, 3.0f}, gap(kStart - 50 * kSecond)}));
    QCOMPARE(stored(history, 2), (PointList{{kStart - 50 * kSecond, 30.0f}, gap(kStart - 50 * kSecond)}));
    QVERIFY(!loader.isLoading());
}

void TestHistoryLoader::unreadableFileIsReportedAndTheOthersStillLoad()
{
    const QString yesterday = path("2026-12-12.csv");
    const QString today = path("2026-12-13.csv");
    touch({yesterday, today});
    // The failure is reported as the file name only, a colon and the reason; the other file still
    // loads.
    m_record.files[yesterday].failure = QStringLiteral("Permission denied");
    m_record.files[today].rows = {reading(kStart - 50 * kSecond, 1, 3.0f)};
    ReadingHistory history(kStart);
    HistoryLoader loader(history, m_record.reader());
    QSignalSpy finished(&loader, &HistoryLoader::finished);

    loader.load({yesterday, today});
    QVERIFY(finished.wait());

    QCOMPARE(finished.first().first().toStringList(), QStringList{QStringLiteral("2026-12-12.csv: Permission denied")});
    QCOMPARE(stored(history, 1), (PointList{{kStart - 50 * kSecond, 3.0f}, gap(kStart - 50 * kSecond)}));
}

void TestHistoryLoader::liveReadingsDuringTheLoadStayAndAreNotDoubled()
{
    const QString today = path("2026-12-13.csv");
    touch({today});
    // The record already holds this run's first reading when it is read.
    m_record.files[today].rows = {reading(kStart - 10 * kSecond, 1, 1.0f), reading(kStart + kSecond, 1, 2.0f)};
    QSemaphore gate;
    m_record.gate = &gate;
    ReadingHistory history(kStart);
    HistoryLoader loader(history, m_record.reader());
    QSignalSpy finished(&loader, &HistoryLoader::finished);

    loader.load({today});
    // Appended while the reader waits at the gate, before any older row is merged.
    history.append(1, kStart + kSecond, 2.0f);
    history.append(1, kStart + 2 * kSecond, 3.0f);
    gate.release();
    QVERIFY(finished.wait());
    history.append(1, kStart + 3 * kSecond, 4.0f);

    // The record's +1 s row is not taken twice, and a break at -10 s separates the record's part
    // from the live readings, including the one at +3 s appended after the load.
    QCOMPARE(stored(history, 1),
             (PointList{{kStart - 10 * kSecond, 1.0f}, gap(kStart - 10 * kSecond), {kStart + kSecond, 2.0f},
                        {kStart + 2 * kSecond, 3.0f}, {kStart + 3 * kSecond, 4.0f}}));
}

void TestHistoryLoader::oneLoadAtATime()
{
    const QString today = path("2026-12-13.csv");
    touch({today});
    m_record.files[today].rows = {reading(kStart - kSecond, 1, 1.0f)};
    QSemaphore gate;
    m_record.gate = &gate;
    ReadingHistory history(kStart);
    HistoryLoader loader(history, m_record.reader());
    QSignalSpy finished(&loader, &HistoryLoader::finished);

    QVERIFY(loader.load({today}));
    // isLoading stays true while the reader waits at the gate, and a second load meanwhile is
    // refused with false.
    QVERIFY(loader.isLoading());
    QVERIFY(!loader.load({today}));
    gate.release();
    QVERIFY(finished.wait());
    // The break keeps the first live reading from being joined to the record's last one.
    QCOMPARE(stored(history, 1), (PointList{{kStart - kSecond, 1.0f}, gap(kStart - kSecond)}));
}

void TestHistoryLoader::destroyingTheLoaderStopsTheRead()
{
    const QString today = path("2026-12-13.csv");
    touch({today});
    m_record.files[today] = {};
    // The endless reader returns only once cancel is set.
    m_record.endless = true;
    ReadingHistory history(kStart);
    {
        HistoryLoader loader(history, m_record.reader());
        loader.load({today});
    }
    // Runs whatever the load queued; the history must still hold nothing, so no row read reached
    // it after the loader was gone.
    QCoreApplication::processEvents();
    QVERIFY(!history.earliestUtcMs());
}

// A QCoreApplication is created for the event loop QSignalSpy::wait runs.
QTEST_GUILESS_MAIN(TestHistoryLoader)
#include "tst_history_loader.moc"
