// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "fake_serial_component.h"
#include "acquisition/recording_view.h"

#include "record/record_file.h"
#include "record/record_file_name.h"
#include "service/monitor_service.h"
#include "settings/companion_file.h"
#include "settings/settings_file.h"

#include <QDate>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// The service of a monitor named "labmon" in a fresh folder, on a scripted port, with the wall
// clock stopped at one moment: the day file it writes is known, even in a run across midnight.
struct ServiceFixture
{
    static constexpr qint64 kNowUtcMs = 1'797'163'200'000; // 2026-12-13 12:00 UTC

    QTemporaryDir dir;
    RecordingView view;
    FakeSerialComponent *port = nullptr;
    std::unique_ptr<MonitorService> service;

    // Tests write labmon.ini and labmon.conf into dir first, then call make, then start the
    // service, so the service sees the files the test prepared.
    void make()
    {
        auto component = std::make_unique<FakeSerialComponent>();
        // The raw pointer is taken before the move, because after std::move the unique_ptr is
        // empty and the service owns the component; port stays valid only while service lives.
        port = component.get();
        service = std::make_unique<MonitorService>(std::move(component), view,
                                                   SettingsLocation::beside(dir.path(), QStringLiteral("labmon")));
        // With ticks driven by hand, nothing is searched until a test calls searchTick itself, so
        // each step of a test happens in a known order.
        service->monitor().setTicksDrivenByHand(true);
        // One clock is shared by the monitor and the recorder, so the times written in rows and
        // the day of the record file both come from kNowUtcMs.
        Clock clock;
        clock.utcMs = [] { return kNowUtcMs; };
        service->monitor().setClock(clock);
        service->recorder().setClock(clock.utcMs);
    }
    // If the file cannot be opened nothing is written and no error is raised; the test then sees a
    // missing or unchanged file.
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    QString recordsFolder() const { return dir.filePath(QStringLiteral("labmon-records")); }
    QByteArray readFile(const QString &name) const
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    // The record file of the fixture's day, read after the service has flushed it.
    QByteArray todaysRecord() const
    {
        // fromMSecsSinceEpoch gives local time, so this is the local date of the fixed moment, the
        // same on every run on one machine.
        const QDate today = QDateTime::fromMSecsSinceEpoch(kNowUtcMs).date();
        QFile file(QDir(recordsFolder()).filePath(recordFileName(today)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // One tick sends the query, and the injected identity completes the search; readings injected
    // after find are taken as samples.
    void find()
    {
        service->monitor().search().searchTick();
        port->inject("KVD7351\r");
    }
};

} // namespace

// The monitor with its record and its publisher, as the companion file sets them up.
class TestMonitorService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readingsAndEventsAreRecordedUnderTheirLabels();
    void companionFileTurnsTheRecordOnOrOff_data();
    void companionFileTurnsTheRecordOnOrOff();
    void unusableValueIsNamedAndChangesNothing();
    void savedOptionsGoToTheCompanionFileOnlyWhenChanged();
    void alarmLimitsReadAndWrittenInTheCompanionFile();
    void alarmsAreRecordedOnTheChannelsRowWithTheValue();
    void shutdownKeepsItsBoundWhileTheDiskHangs();
    void refusedWriteLeavesBothFilesAsTheyWere_data();
    void refusedWriteLeavesBothFilesAsTheyWere();
};

// The record holds a header, then one row per event or reading; each expected row is checked after
// the two time fields are cut off.
void TestMonitorService::readingsAndEventsAreRecordedUnderTheirLabels()
{
    ServiceFixture f;
    SettingsRecord settings;
    // A label with a comma shows that the record quotes such a field, as the expected row 3 spells
    // out.
    settings.label(1) = "Flow, l/min";
    f.writeFile(QStringLiteral("labmon.ini"), formatSettings(settings));
    f.make();
    f.service->start();
    f.find();
    f.port->inject("C01=12.5\rC06=-0.25\r");
    // Resetting a channel adds a row with the channel and its label, an empty value and the event
    // "reset".
    f.service->monitor().resetChannel(1);
    f.service->shutdown();

    const QList<QByteArray> rows = f.todaysRecord().split('\n');
    QVERIFY2(rows.size() > 6, f.todaysRecord().constData());
    QCOMPARE(rows[0], QByteArray("time_utc,time_local,channel,label,value,event"));
    // Splitting on every comma also splits a quoted label, but joining with commas puts it back:
    // "t,l,1,\"Flow, l/min\",12.5," gives "1,\"Flow, l/min\",12.5,". This holds as long as the two
    // time fields contain no comma.
    auto tail = [](const QByteArray &row) { return row.split(',').mid(2).join(','); };
    QCOMPARE(tail(rows[1]), QByteArray(",,,started"));
    QCOMPARE(tail(rows[2]), QByteArray(",,,found KVD7351"));
    QCOMPARE(tail(rows[3]), QByteArray("1,\"Flow, l/min\",12.5,"));
    // Channel 6 has no label in the settings, so its row carries "MyLabel6".
    QCOMPARE(tail(rows[4]), QByteArray("6,MyLabel6,-0.25,"));
    QCOMPARE(tail(rows[5]), QByteArray("1,\"Flow, l/min\",,reset"));
    QCOMPARE(tail(rows[6]), QByteArray(",,,stopped"));
}

// Every word in this table is accepted. The " Off " row shows that surrounding spaces and capital
// letters still count as off.
void TestMonitorService::companionFileTurnsTheRecordOnOrOff_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("recorded");

    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("no") << QByteArray("no") << false;
    QTest::newRow("off") << QByteArray("off") << false;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("capitals") << QByteArray(" Off ") << false;
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("yes") << QByteArray("yes") << true;
    QTest::newRow("on") << QByteArray("on") << true;
    QTest::newRow("1") << QByteArray("1") << true;
}

void TestMonitorService::companionFileTurnsTheRecordOnOrOff()
{
    QFETCH(QByteArray, word);
    QFETCH(bool, recorded);

    ServiceFixture f;
    f.writeFile(QStringLiteral("labmon.conf"), "[record]\nenabled=" + word + "\n");
    f.make();
    f.service->start();
    f.find();
    f.port->inject("C01=12.5\r");
    f.service->shutdown();

    QCOMPARE(f.service->options().recordReadings, recorded);
    // The records folder is only created when recording is on, so its presence follows the word.
    QCOMPARE(QFileInfo::exists(f.recordsFolder()), recorded);
    // None of these words counts as a problem.
    QCOMPARE(f.service->optionsProblem(), QString());
}

// The companion file has three values that cannot be used, in record/enabled, publish/topic and
// alarms/sound; the url is valid.
void TestMonitorService::unusableValueIsNamedAndChangesNothing()
{
    ServiceFixture f;
    f.writeFile(QStringLiteral("labmon.conf"), "[record]\nenabled=nein\n[publish]\nurl=mqtt://broker.lab\n"
                                               "topic=lab/\xff\n[alarms]\nsound=loud\n");
    f.make();
    // The spy is attached before start, so it catches the one signal emitted when the options are
    // first read.
    QSignalSpy problems(f.service.get(), &MonitorService::optionsProblemChanged);
    // Each expected warning must be declared before start emits it, or QTest fails on an
    // unexpected message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("record/enabled is \"nein\"")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("alarms/sound is \"loud\"")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("publish/topic")));
    f.service->start();

    // Recording stays on, and nothing is published to a topic the file does not name.
    QVERIFY(f.service->options().recordReadings);
    QCOMPARE(f.service->publisher().state(), MqttPublisher::State::Failed);
    QVERIFY2(f.service->publisher().reason().contains(u"publish/topic"), qPrintable(f.service->publisher().reason()));
    // The broker is shown with port 1883 added to the url written in the file.
    QCOMPARE(f.service->publisher().broker(), QStringLiteral("mqtt://broker.lab:1883"));
    const QString problem = f.service->optionsProblem();
    QVERIFY2(problem.contains(u"record/enabled is \"nein\", which is not true/false, yes/no, on/off or 1/0; readings "
                              u"are recorded"),
             qPrintable(problem));
    // No tone where the file does not plainly ask for one.
    QVERIFY(!f.service->options().alarmSound);
    QVERIFY2(problem.contains(u"alarms/sound is \"loud\", which is not true/false, yes/no, on/off or 1/0; alarms "
                              u"sound no tone"),
             qPrintable(problem));
    QVERIFY2(problem.contains(u"labmon.conf"), qPrintable(problem));
    // All three problems come in a single change signal, and its argument equals optionsProblem().
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().first().toString(), problem);

    // A save writes what is in effect over the value that could not be used, and keeps the other.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("publish/topic")));
    QCOMPARE(f.service->saveSettings(SettingsRecord{}, f.service->options()), QString());
    // enabled=nein becomes enabled=true, the value in effect. The sound line disappears because
    // false is the default, which leaves no key. The url and the raw topic bytes stay as they
    // were.
    QCOMPARE(f.readFile(QStringLiteral("labmon.conf")),
             QByteArray("[record]\nenabled=true\n[publish]\nurl=mqtt://broker.lab\ntopic=lab/\xff\n[alarms]\n"));
    QVERIFY(!f.service->optionsProblem().contains(u"record/enabled"));
    QVERIFY(!f.service->optionsProblem().contains(u"alarms/sound"));
}

// The first save, with default options only, must not create a companion file.
void TestMonitorService::savedOptionsGoToTheCompanionFileOnlyWhenChanged()
{
    ServiceFixture f;
    f.make();
    f.service->start();
    const QString companion = f.dir.filePath(QStringLiteral("labmon.conf"));

    QVERIFY(f.service->saveSettings(SettingsRecord{}, f.service->options()).isEmpty());
    QVERIFY(!QFileInfo::exists(companion)); // nothing beyond the defaults: no companion file

    // What a later version keeps in the file stays as it is.
    f.writeFile(QStringLiteral("labmon.conf"), "; by hand\n[later]\n1\\next=40\n");
    MonitorOptions options = f.service->options();
    options.recordReadings = false;
    options.publish.topic = QStringLiteral("lab/oven,line2");
    QVERIFY(f.service->saveSettings(SettingsRecord{}, options).isEmpty());

    // The hand-written comment and the unknown section stay first. Changed sections are appended
    // after a blank line, and the topic is quoted because it contains a comma.
    QCOMPARE(f.readFile(QStringLiteral("labmon.conf")),
             QByteArray("; by hand\n[later]\n1\\next=40\n\n[record]\nenabled=false\n\n[publish]\n"
                        "topic=\"lab/oven,line2\"\n"));
    QSettings written(companion, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("record/enabled")).toBool(), false);
    QCOMPARE(written.value(QStringLiteral("publish/topic")).toString(), QStringLiteral("lab/oven,line2"));
    QCOMPARE(written.value(QStringLiteral("later/1/next")).toInt(), 40);
    QVERIFY(!f.service->recorder().isEnabled());
    // Reading the file back yields exactly the options that were saved.
    QCOMPARE(MonitorOptions::read(QFile::encodeName(companion)).options, options);
    QCOMPARE(f.service->options(), options);
}

void TestMonitorService::refusedWriteLeavesBothFilesAsTheyWere_data()
{
    QTest::addColumn<QString>("refused");
    QTest::newRow("the companion file") << "labmon.conf";
    QTest::newRow("the settings file") << "labmon.ini";
}

// The save is made under a limit on file size, so the write of the larger file fails. The check is
// that neither file, nor the service's state in memory, changes.
void TestMonitorService::refusedWriteLeavesBothFilesAsTheyWere()
{
    QFETCH(QString, refused);
#ifndef Q_OS_UNIX
    QSKIP("needs a limit on the size of the files the process writes");
#else
    ServiceFixture f;
    SettingsRecord before;
    before.label(1) = "Flow";
    f.writeFile(QStringLiteral("labmon.ini"), formatSettings(before));
    f.writeFile(QStringLiteral("labmon.conf"), "[record]\nenabled=true\n");
    f.make();
    f.service->start();
    const QStringList filesBefore = QDir(f.dir.path()).entryList(QDir::Files);

    SettingsRecord edited = before;
    // 4000 bytes is above the limit of 1000 set below, while the other file's content stays small.
    edited.label(1) = refused == u"labmon.ini" ? QByteArray(4000, 'p') : QByteArray("Pressure");
    MonitorOptions options = f.service->options();
    options.publish.topic = refused == u"labmon.conf" ? QString(4000, u't') : QStringLiteral("lab/oven");

    // The folder takes one file but refuses the other, which is larger than the most the process
    // may write.
    struct rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit original = limit;
    limit.rlim_cur = 1000;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const QString failure = f.service->saveSettings(edited, options);
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(failure.startsWith(QStringLiteral("cannot save %1").arg(f.dir.filePath(refused))), qPrintable(failure));
    QCOMPARE(f.readFile(QStringLiteral("labmon.ini")), formatSettings(before));
    QCOMPARE(f.readFile(QStringLiteral("labmon.conf")), QByteArray("[record]\nenabled=true\n"));
    // The same file list as before means the failed save left no temporary file behind.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), filesBefore);
    // The label and the topic in memory stay at their old values, since the save did not complete.
    QCOMPARE(f.service->monitor().settings().label(1), QByteArray("Flow"));
    QVERIFY(f.service->options().publish.topic.isEmpty());
#endif
}

void TestMonitorService::alarmLimitsReadAndWrittenInTheCompanionFile()
{
    ServiceFixture f;
    // As written by hand in the form QSettings writes, with one value it cannot use.
    f.writeFile(QStringLiteral("labmon.conf"),
                "[alarms]\n1\\high=40\n1\\deadband=0.5\n1\\delay=10\n2\\low=1,5\nsound=true\n");
    const QByteArray companion = QFile::encodeName(f.dir.filePath(QStringLiteral("labmon.conf")));
    // The options are read straight from the file, with no service involved.
    const MonitorOptions::Reading reading = MonitorOptions::read(companion);
    MonitorOptions options = reading.options;
    const AlarmLimits &first = options.alarms[0];
    QCOMPARE(first.high, 40.0);
    QCOMPARE(first.low, std::nullopt);
    QCOMPARE(first.deadband, 0.5);
    // delay=10 is read as seconds: 10000 ms.
    QCOMPARE(first.delay, std::chrono::milliseconds(10000));
    // Channel 2's only key, low=1,5, is rejected, so alarms[1] ends up with no limit set at all.
    QVERIFY(!options.alarms[1].isSet());
    QVERIFY(options.alarmSound);
    QCOMPARE(reading.problems,
             QStringList{QStringLiteral("Companion file %1: alarms/2/low ignored: \u201c1,5\u201d is no number (write "
                                        "it with a '.' as the decimal point)")
                             .arg(QDir::toNativeSeparators(f.dir.filePath(QStringLiteral("labmon.conf"))))});

    // Setting the deadband to 0 removes its key; alarms[2] is written under section key 3.
    options.alarms[0].deadband = 0;
    options.alarms[2].low = -0.25;
    options.alarms[2].priority = AlarmPriority::Warning;
    options.alarmSound = false; // the default leaves no key
    IniDocument file;
    QVERIFY(CompanionFile::readForChange(companion, &file).isEmpty());
    // Only keys that differ from reading.options are changed in the document. Keys that were left
    // alone, including the rejected 2\low, stay as they are.
    options.writeChanges(file, reading.options);
    // Only the keys that changed: the value it could not use stays for the user to mend.
    QCOMPARE(file.bytes(), QByteArray("[alarms]\n1\\high=40\n1\\delay=10\n2\\low=1,5\n3\\low=-0.25\n"
                                      "3\\priority=warning\n"));
    QVERIFY(FileStore::replaceAtomically(companion, file.bytes()).isEmpty());
    QCOMPARE(MonitorOptions::read(companion).options, options);
}

void TestMonitorService::alarmsAreRecordedOnTheChannelsRowWithTheValue()
{
    ServiceFixture f;
    SettingsRecord settings;
    settings.label(1) = "Bath";
    f.writeFile(QStringLiteral("labmon.ini"), formatSettings(settings));
    f.writeFile(QStringLiteral("labmon.conf"), "[alarms]\n1\\high=40\n1\\deadband=0.5\n1\\delay=10\n");
    f.make();
    // Every clock, for the monitor and for the alarms, reads this one variable, so the test moves
    // time by adding to it.
    qint64 now = ServiceFixture::kNowUtcMs;
    Clock clock;
    clock.utcMs = [&now] { return now; };
    clock.steadyMs = [&now] { return now; };
    f.service->monitor().setClock(clock);
    f.service->alarms().setClock([&now] { return now; });
    QStringList notes;
    connect(f.service.get(), &MonitorService::alarmNote, this, [&notes](const QString &text, AlarmPriority priority) {
        notes.append(text + (priority == AlarmPriority::Alarm ? QStringLiteral(" <3>") : QStringLiteral(" <4>")));
    });
    f.service->start();
    f.find();

    // 40.5 is above the high limit of 40. The alarm is raised at once, and the alarm asks to be
    // called again at now + 10000, the delay of 10 s.
    f.port->inject("C01=40.5\r");
    QCOMPARE(f.service->alarms().nextDueMs(), now + 10000);
    now += 10000;
    f.service->alarms().onDue(); // no reading came: the owner asks when the alarm said
    now += 1000;
    // The ERR reading is recorded with the value 0, but the alarm keeps 40.5 as its value.
    f.port->inject("C01=ERR\r"); // shown as 0, but no value for the alarm
    now += 1000;
    f.service->alarms().acknowledge(1);
    now += 1000;
    // 39.6 is above 40 − 0.5 = 39.5, so the alarm does not clear; the reading of 39.5 is the one
    // that clears it.
    f.port->inject("C01=39.6\r");
    now += 1000;
    f.port->inject("C01=39.5\r");
    f.service->shutdown();

    // Each note has priority Alarm, so each ends with " <3>".
    QCOMPARE(notes, (QStringList{"Channel 1 (Bath): alarm high, value 40.5, limit 40 <3>",
                                 "Channel 1 (Bath): alarm no data, value 40.5, limit 40 <3>",
                                 "Channel 1 (Bath): alarm acknowledged, value 40.5, limit 40 <3>",
                                 "Channel 1 (Bath): alarm cleared, value 39.5 <3>"}));
    QStringList rows;
    for (const QByteArray &row : f.todaysRecord().split('\n')) {
        // Rows containing ",1," are channel 1's rows.
        if (row.contains(",1,"))
            rows.append(QString::fromUtf8(row.split(',').mid(2).join(',')));
    }
    QCOMPARE(rows, (QStringList{"1,Bath,40.5,", "1,Bath,40.5,alarm high", "1,Bath,0,", "1,Bath,40.5,alarm no data",
                                "1,Bath,40.5,alarm acknowledged", "1,Bath,39.6,", "1,Bath,39.5,",
                                "1,Bath,39.5,alarm cleared"}));
}

void TestMonitorService::shutdownKeepsItsBoundWhileTheDiskHangs()
{
    // A disk that confirms nothing until the test lets it: the syncing thread outlives the
    // service, so what it waits on is shared with it.
    struct Disk
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    const auto disk = std::make_shared<Disk>();
    // The guard releases the disk when the test ends, even after a failed check, so the thread
    // blocked in sync can finish.
    const auto releaseDisk = qScopeGuard([disk] {
        const std::lock_guard lock(disk->mutex);
        disk->released = true;
        disk->changed.notify_all();
    });

    ServiceFixture f;
    f.make();
    // Each sync waits until the disk is released, then syncs and closes the file for real.
    f.service->recorder().setSync([disk](RecordFile::NativeHandle handle) {
        std::unique_lock lock(disk->mutex);
        disk->changed.wait(lock, [&] { return disk->released; });
        return RecordFile::syncAndClose(handle);
    });
    f.service->start();
    f.find();
    f.port->inject("C01=12.5\r");

    QElapsedTimer sinceClose;
    sinceClose.start();
    f.service->shutdown();
    const qint64 shutdownMs = sinceClose.elapsed();
    f.service.reset();
    const qint64 endedMs = sinceClose.elapsed();

    // Shutdown waited at least kRecordShutdownWait for the blocked record, then gave up within
    // kShutdownBound even though the sync never returned.
    QVERIFY2(shutdownMs >= MonitorService::kRecordShutdownWait.count(), "the record was not waited for");
    QVERIFY2(endedMs < MonitorService::kShutdownBound.count(), qPrintable(QString::number(endedMs)));
    // Handed to the system, if not yet confirmed on disk.
    QVERIFY2(f.todaysRecord().endsWith(",,,stopped\n"), f.todaysRecord().constData());
}

QTEST_GUILESS_MAIN(TestMonitorService)
#include "tst_monitor_service.moc"
