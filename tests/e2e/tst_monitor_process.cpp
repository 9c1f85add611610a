#include "monitor_copy.h"
#include "sim_process.h"

#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kStartTimeout = 10s;
// The second identify query goes out 2.5 s after the first; answering the first one a second later
// puts both queries and the end of the search into one short run.
constexpr auto kAnswerDelay = 3500ms;
constexpr auto kSearchInterval = 2500ms;
// Timer slack and a loaded machine; a monitor that queried at start-up or missed a beat would
// fall outside.
constexpr auto kEarliestFirstQuery = 2300ms;
constexpr auto kLatestFirstQuery = 4500ms;
constexpr auto kIntervalTolerance = 700ms;
constexpr auto kLatestRequestAfterAnswer = 1s;

constexpr int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

std::chrono::milliseconds between(const QTime &from, const QTime &to)
{
    return std::chrono::milliseconds(from.msecsTo(to));
}

} // namespace

// The built executable, copied under another name beside its own settings file and port link, as
// a user installs a second copy for a second instrument.
class TestMonitorProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchesOnItsOwnRhythmThenAsksForValues();
};

void TestMonitorProcess::searchesOnItsOwnRhythmThenAsksForValues()
{
    MonitorCopy monitor(QStringLiteral("labmon"));
    QVERIFY2(monitor.isValid(), qPrintable(monitor.errorString()));
    // Port 3 and an application name of its own: the instrument is only reached and recognised
    // when the copy reads the settings file named after itself.
    QVERIFY(monitor.writeSettings("3,\"9600\",\"-\",0,\"LAB-7\"\r\n"
                                  "\"Flow\",\"Temp\",\"Level\",\"Pressure\"\r\n"
                                  "\"MyLabel5\",\"MyLabel6\",\"MyLabel7\",\"MyLabel8\"\r\n"));
    SimProcess sim({"--link", monitor.filePath(QStringLiteral("com3")), "--name", "LAB-7", "--delay",
                    QString::number(kAnswerDelay.count())});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));

    const QTime startedAt = QTime::currentTime();
    QProcessEnvironment offscreen;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    monitor.start(offscreen);

    QTRY_VERIFY2_WITH_TIMEOUT(sim.receivedCount("RKA") > 0,
                              qPrintable(sim.errorOutput() + "\nmonitor: " + monitor.errorOutput()),
                              milliseconds(kLatestFirstQuery + kSearchInterval + kAnswerDelay + kStartTimeout));
    QVERIFY(monitor.isRunning());

    QList<QTime> queries;
    QTime answered;
    QTime requested;
    for (const SimProcess::LogLine &line : sim.conversation()) {
        if (line.direction == "<-" && line.text == "I?" && !answered.isValid())
            queries.append(line.time);
        else if (line.direction == "->" && line.text == "LAB-7" && !answered.isValid())
            answered = line.time;
        else if (line.direction == "<-" && line.text == "RKA" && answered.isValid())
            requested = line.time;
    }
    const QByteArray log = sim.errorOutput();
    QCOMPARE(queries.size(), 2);
    QVERIFY2(between(startedAt, queries[0]) >= kEarliestFirstQuery, log.constData());
    QVERIFY2(between(startedAt, queries[0]) <= kLatestFirstQuery, log.constData());
    QVERIFY2(std::chrono::abs(between(queries[0], queries[1]) - kSearchInterval) <= kIntervalTolerance,
             log.constData());
    QVERIFY2(requested.isValid(), log.constData());
    QVERIFY2(between(answered, requested) <= kLatestRequestAfterAnswer, log.constData());

    QVERIFY(monitor.terminate(kStartTimeout));
}

QTEST_GUILESS_MAIN(TestMonitorProcess)

#include "tst_monitor_process.moc"
