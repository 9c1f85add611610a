// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "fake_serial_component.h"
#include "acquisition/recording_view.h"

#include "service/monitor_service.h"
#include "settings/settings_file.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The service of a monitor named "labmon" in a fresh folder, on a scripted port.
struct ServiceFixture
{
    QTemporaryDir dir;
    RecordingView view;
    FakeSerialComponent *port = nullptr;
    std::unique_ptr<MonitorService> service;

    void make()
    {
        auto component = std::make_unique<FakeSerialComponent>();
        port = component.get();
        service = std::make_unique<MonitorService>(std::move(component), view,
                                                   SettingsLocation::beside(dir.path(), QStringLiteral("labmon")));
        service->monitor().setTicksDrivenByHand(true);
    }
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    QString recordsFolder() const { return dir.filePath(QStringLiteral("labmon-records")); }
    // Today's record file, read after the service has flushed it.
    QByteArray todaysRecord() const
    {
        QFile file(QDir(recordsFolder()).filePath(QDate::currentDate().toString(Qt::ISODate) + QLatin1String(".csv")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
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
    void companionFileCanTurnTheRecordOff();
    void savedOptionsGoToTheCompanionFileOnlyWhenChanged();
    void alarmLimitsReadAndWrittenInTheCompanionFile();
    void alarmsAreRecordedOnTheChannelsRowWithTheValue();
};

void TestMonitorService::readingsAndEventsAreRecordedUnderTheirLabels()
{
    ServiceFixture f;
    SettingsRecord settings;
    settings.label(1) = "Flow, l/min";
    f.writeFile(QStringLiteral("labmon.ini"), formatSettings(settings));
    f.make();
    f.service->start();
    f.find();
    f.port->inject("C01=12.5\rC06=-0.25\r");
    f.service->monitor().resetChannel(1);
    f.service->shutdown();

    const QList<QByteArray> rows = f.todaysRecord().split('\n');
    QVERIFY2(rows.size() > 6, f.todaysRecord().constData());
    QCOMPARE(rows[0], QByteArray("time_utc,time_local,channel,label,value,event"));
    auto tail = [](const QByteArray &row) { return row.split(',').mid(2).join(','); };
    QCOMPARE(tail(rows[1]), QByteArray(",,,started"));
    QCOMPARE(tail(rows[2]), QByteArray(",,,found KVD7351"));
    QCOMPARE(tail(rows[3]), QByteArray("1,\"Flow, l/min\",12.5,"));
    QCOMPARE(tail(rows[4]), QByteArray("6,MyLabel6,-0.25,"));
    QCOMPARE(tail(rows[5]), QByteArray("1,\"Flow, l/min\",,reset"));
    QCOMPARE(tail(rows[6]), QByteArray(",,,stopped"));
}

void TestMonitorService::companionFileCanTurnTheRecordOff()
{
    ServiceFixture f;
    f.writeFile(QStringLiteral("labmon.conf"), "[record]\nenabled=false\n");
    f.make();
    f.service->start();
    f.find();
    f.port->inject("C01=12.5\r");
    f.service->shutdown();

    QVERIFY(!f.service->options().recordReadings);
    QVERIFY(!QFileInfo::exists(f.recordsFolder()));
}

void TestMonitorService::savedOptionsGoToTheCompanionFileOnlyWhenChanged()
{
    ServiceFixture f;
    f.make();
    f.service->start();
    const QString companion = f.dir.filePath(QStringLiteral("labmon.conf"));

    QVERIFY(f.service->saveSettings(SettingsRecord{}, f.service->options()).isEmpty());
    QVERIFY(!QFileInfo::exists(companion)); // nothing beyond the defaults: no companion file

    MonitorOptions options = f.service->options();
    options.recordReadings = false;
    options.publish.topic = QStringLiteral("lab/oven");
    QVERIFY(f.service->saveSettings(SettingsRecord{}, options).isEmpty());

    QSettings written(companion, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("record/enabled")).toBool(), false);
    QCOMPARE(written.value(QStringLiteral("publish/topic")).toString(), QStringLiteral("lab/oven"));
    QVERIFY(!f.service->recorder().isEnabled());
    QCOMPARE(MonitorOptions::read(companion), options);
}

void TestMonitorService::alarmLimitsReadAndWrittenInTheCompanionFile()
{
    ServiceFixture f;
    // As written by hand in the form QSettings writes, with one value it cannot use.
    f.writeFile(QStringLiteral("labmon.conf"),
                "[alarms]\n1\\high=40\n1\\deadband=0.5\n1\\delay=10\n2\\low=1,5\nsound=true\n");
    const QString companion = f.dir.filePath(QStringLiteral("labmon.conf"));
    QStringList problems;
    MonitorOptions options = MonitorOptions::read(companion, &problems);
    const AlarmLimits &first = options.alarms[0];
    QCOMPARE(first.high, 40.0);
    QCOMPARE(first.low, std::nullopt);
    QCOMPARE(first.deadband, 0.5);
    QCOMPARE(first.delay, std::chrono::milliseconds(10000));
    QVERIFY(!options.alarms[1].isSet());
    QVERIFY(options.alarmSound);
    QCOMPARE(problems, QStringList{QStringLiteral("alarms/2/low ignored: \u201c1,5\u201d is no number (write it "
                                                  "with a '.' as the decimal point)")});

    options.alarms[0].deadband = 0;
    options.alarms[2].low = -0.25;
    options.alarms[2].priority = AlarmPriority::Warning;
    options.alarmSound = false; // the default leaves no key
    QVERIFY(options.write(companion).isEmpty());
    QFile file(companion);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.contains("[alarms]\n1\\delay=10\n1\\high=40\n3\\low=-0.25\n3\\priority=warning\n")
                 && !bytes.contains("sound"),
             bytes.constData());
    QCOMPARE(MonitorOptions::read(companion), options);
}

void TestMonitorService::alarmsAreRecordedOnTheChannelsRowWithTheValue()
{
    ServiceFixture f;
    SettingsRecord settings;
    settings.label(1) = "Bath";
    f.writeFile(QStringLiteral("labmon.ini"), formatSettings(settings));
    f.writeFile(QStringLiteral("labmon.conf"), "[alarms]\n1\\high=40\n1\\deadband=0.5\n1\\delay=10\n");
    f.make();
    qint64 now = QDateTime::currentMSecsSinceEpoch();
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

    f.port->inject("C01=40.5\r");
    QCOMPARE(f.service->alarms().nextDueMs(), now + 10000);
    now += 10000;
    f.service->alarms().onDue(); // no reading came: the owner asks when the alarm said
    now += 1000;
    f.port->inject("C01=ERR\r"); // shown as 0, but no value for the alarm
    now += 1000;
    f.service->alarms().acknowledge(1);
    now += 1000;
    f.port->inject("C01=39.6\r");
    now += 1000;
    f.port->inject("C01=39.5\r");
    f.service->shutdown();

    QCOMPARE(notes, (QStringList{"Channel 1 (Bath): alarm high, value 40.5, limit 40 <3>",
                                 "Channel 1 (Bath): alarm no data, value 40.5, limit 40 <3>",
                                 "Channel 1 (Bath): alarm acknowledged, value 40.5, limit 40 <3>",
                                 "Channel 1 (Bath): alarm cleared, value 39.5 <3>"}));
    QStringList rows;
    for (const QByteArray &row : f.todaysRecord().split('\n')) {
        if (row.contains(",1,"))
            rows.append(QString::fromUtf8(row.split(',').mid(2).join(',')));
    }
    QCOMPARE(rows, (QStringList{"1,Bath,40.5,", "1,Bath,40.5,alarm high", "1,Bath,0,", "1,Bath,40.5,alarm no data",
                                "1,Bath,40.5,alarm acknowledged", "1,Bath,39.6,", "1,Bath,39.5,",
                                "1,Bath,39.5,alarm cleared"}));
}

QTEST_GUILESS_MAIN(TestMonitorService)
#include "tst_monitor_service.moc"
