// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/line_assembler.h"
#include "device/port_catalog.h"
#include "device/port_probe.h"
#include "device/port_system.h"

#include "e2e/other_program_holding.h"
#include "e2e/parent_watch.h"
#include "e2e/sim_process.h"
#include "pty_instrument.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using Finding = PortProbe::Result::Finding;

// The probe compares answer lines with this text exactly: the cases below show that the same
// letters in lower case count as another answer, not as the instrument.
constexpr QByteArrayView kName{"KVD7351"};
constexpr qint32 kBaudRate = 9600;
// A search takes at most 4 s; only a fault makes a test wait longer than that, and twice that
// leaves room for a loaded machine.
constexpr auto kSearchLimit = 4s;
// Eight seconds, the bound used by every wait for the probe's finished signal.
constexpr auto kSearchTimeout = 2 * kSearchLimit;
constexpr auto kStartTimeout = 10s;
constexpr auto kArrivalTimeout = 1s;

// The QTRY macros take their timeout as an int count of milliseconds, so chrono durations are
// converted here.
constexpr int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

// The lock file of a terminal program such as minicom, which runs for hours: older than the half
// minute after which QLockFile takes a lock without a Qt lock of its own for stale.
class LiveLockFile
{
public:
    // The lock path is the device without its first five characters, with slashes turned into
    // underscores: "/dev/pts/3" gives "/var/lock/LCK..pts_3". A sleeping process stands in for the
    // terminal program, so the lock names a process that is alive.
    explicit LiveLockFile(const QString &device)
        : m_path(QStringLiteral("/var/lock/LCK..") + device.mid(5).replace(QLatin1Char('/'), QLatin1Char('_')))
    {
        // Started first, because its process id is what the lock file holds.
        m_owner.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        // One left behind by an earlier user of the same terminal number is stale.
        if (PortSystem::lockFileHolder(m_path) == PortSystem::LockHolder::Nobody)
            QFile::remove(m_path);
        QFile file(m_path);
        // The file is made only if no lock is already there, so a lock that another live program
        // holds is never overwritten; the id is right-justified to ten characters and ends in a
        // newline.
        m_made = m_owner.waitForStarted() && !file.exists() && file.open(QIODevice::WriteOnly)
                 && file.write(QByteArray::number(m_owner.processId()).rightJustified(10) + '\n') > 0;
        // Backdating by an hour puts the file well past the half-minute age; this step runs only
        // when writing succeeded.
        m_made = m_made && file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }
    // Only a file this object made is removed, then the sleeping owner is killed and reaped.
    ~LiveLockFile()
    {
        if (m_made)
            QFile::remove(m_path);
        m_owner.kill();
        m_owner.waitForFinished();
    }
    // Copying would let two objects remove the same file and kill the same process.
    LiveLockFile(const LiveLockFile &) = delete;
    LiveLockFile &operator=(const LiveLockFile &) = delete;

    bool isMade() const { return m_made; }

private:
    QString m_path;
    QProcess m_owner;
    bool m_made = false;
};

// Lock files of the device in the folders Qt SerialPort and other programs use.
QStringList lockFilesOf(const QString &device)
{
    // Named the same way as in LiveLockFile, so both find the same file.
    const QString name = QStringLiteral("LCK..") + device.mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList found;
    for (const char *folder : {"/var/lock", "/run/lock", "/tmp", "/var/tmp"}) {
        const QString path = QDir(QLatin1String(folder)).filePath(name);
        // Canonical paths are compared so that a folder leading to another one counts its lock
        // once.
        if (QFileInfo::exists(path) && !found.contains(QFileInfo(path).canonicalFilePath()))
            found.append(QFileInfo(path).canonicalFilePath());
    }
    return found;
}

// Empty when the device is closed and free: no lock is left, another program opens it, and a
// pseudo-terminal was not left in exclusive mode (which would lock out everyone but the superuser).
QString leftBehindOn(const QString &device)
{
    if (const QStringList locks = lockFilesOf(device); !locks.isEmpty())
        return QStringLiteral("lock file left: ") + locks.join(QLatin1Char(' '));
    // Opening and closing the device through QSerialPort shows that a program other than the probe
    // can still take it.
    QSerialPort port;
    port.setPortName(device);
    if (!port.open(QIODevice::ReadWrite))
        return QStringLiteral("cannot open %1 again: %2").arg(device, port.errorString());
    port.close();
    // A raw open to read the exclusive flag: O_NONBLOCK keeps it from waiting on the line and
    // O_NOCTTY keeps the terminal from becoming this process's controlling one.
    const int plain = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int exclusive = -1;
    // If the device cannot be opened or the flag cannot be read, the state counts as unknown, and
    // that is reported the same as exclusive mode.
    const bool known = plain >= 0 && ::ioctl(plain, TIOCGEXCL, &exclusive) == 0;
    if (plain >= 0)
        ::close(plain);
    if (!known || exclusive != 0)
        return device + QStringLiteral(" was left in exclusive mode");
    return {};
}

// An instrument played by the test on a pseudo-terminal: it may talk as soon as the device is
// opened, and answers the identify query with a given text, or by pulling the cable.
class ScriptedInstrument
{
public:
    // The answer is sent once for each query seen. A 5 ms timer drives everything, so the
    // instrument only acts while an event loop runs, as it does inside the QTRY waits.
    ScriptedInstrument(QByteArray startupTalk, QByteArray answer, bool hangUpOnQuery = false)
        : m_startupTalk(std::move(startupTalk))
        , m_answer(std::move(answer))
        , m_hangUpOnQuery(hangUpOnQuery)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start(5ms);
    }

    const QString &device() const { return m_terminal.device(); }
    bool isValid() const { return m_terminal.isValid(); }
    int queries() const { return m_queries; }

private:
    void poll()
    {
        // Written while nobody has the device open, bytes are not taken: this goes out right
        // after the probe opens the device, while it waits for the board to start.
        if (!m_startupTalk.isEmpty()) {
            // Only what the terminal accepts is dropped, so the rest is tried again on the next
            // poll.
            const qsizetype sent = m_terminal.send(m_startupTalk);
            if (sent > 0)
                m_startupTalk.remove(0, sent);
        }
        // After a hang-up the terminal is no longer valid and no further query is counted or
        // answered.
        if (!m_terminal.isValid())
            return;
        const QByteArray received = m_terminal.take();
        // Only whole "I?\r" queries in the bytes taken since the last poll are counted.
        const auto count = int(received.count("I?\r"));
        m_queries += count;
        // Closing on the query stands for a pulled cable: the probe sees the device vanish before
        // any answer.
        if (count > 0 && m_hangUpOnQuery) {
            m_terminal.close();
            return;
        }
        // Two queries queue two answers, so an answer is never lost when queries come faster than
        // the terminal takes bytes.
        for (int query = 0; query < count; ++query)
            m_outgoing += m_answer;
        // A long answer goes out as fast as the terminal takes it, over several polls.
        if (!m_outgoing.isEmpty()) {
            const qsizetype sent = m_terminal.send(m_outgoing);
            if (sent > 0)
                m_outgoing.remove(0, sent);
        }
    }

    PtyInstrument m_terminal;
    QByteArray m_startupTalk;
    QByteArray m_answer;
    QByteArray m_outgoing; // answered, not yet taken by the terminal
    bool m_hangUpOnQuery = false;
    QTimer m_poll;
    int m_queries = 0;
};

// Marked as listed by the system, as an entry found by enumeration would be, so the probe treats
// it like any other port.
PortEntry candidate(const QString &device)
{
    PortEntry entry;
    entry.device = device;
    entry.listedBySystem = true;
    return entry;
}

// One text per candidate, in candidate order; a slot that never got a result shows "(none)", which
// no expected list contains.
QStringList texts(const PortProbe &probe)
{
    QStringList shown;
    for (const std::optional<PortProbe::Result> &result : probe.results())
        shown.append(result ? result->text() : QStringLiteral("(none)"));
    return shown;
}

} // namespace

class TestPortProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before every test function and data row, so each gets an empty settings
    // folder for its com links.
    void init();

    void marksTheInstrumentAmongFourPortsAndLeavesThemFree_data();
    void marksTheInstrumentAmongFourPortsAndLeavesThemFree();
    void answersAreLinesReadAfterTheQuery();
    void deviceReachedTwiceIsAskedOnce();
    void portsThatCannotBeAskedSayWhy_data();
    void portsThatCannotBeAskedSayWhy();
    void portAnotherProgramHoldsIsLeftAsItIs_data();
    void portAnotherProgramHoldsIsLeftAsItIs();
    void cancelClosesEveryPortAtOnce();

private:
    // Links named com<number> in the settings folder are what PortCatalog lists as com1, com2 and
    // so on.
    QString comEntry(int number) const { return m_settings->filePath(QStringLiteral("com%1").arg(number)); }

    // Held by pointer so init can replace it; the old folder and its links are removed when that
    // happens.
    std::unique_ptr<QTemporaryDir> m_settings;
};

void TestPortProbe::init()
{
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
}

void TestPortProbe::marksTheInstrumentAmongFourPortsAndLeavesThemFree_data()
{
    QTest::addColumn<bool>("heldOpen"); // else only a live lock file says it is in use

    QTest::newRow("another program has the fourth open") << true;
    QTest::newRow("a terminal program's old lock file on the fourth") << false;
}

void TestPortProbe::marksTheInstrumentAmongFourPortsAndLeavesThemFree()
{
    QFETCH(bool, heldOpen);

    // The held port first: the process that holds it is a copy of this one, which should not
    // carry the simulators' pipes along.
    PtyInstrument held;
    QVERIFY2(held.isValid(), "no pseudo-terminal available");
    std::unique_ptr<OtherProgramHolding> holder;
    std::unique_ptr<LiveLockFile> lock;
    // The fourth port is busy either because another process has it open or only because a
    // live-looking lock file names it; both must give the same result.
    if (heldOpen) {
        holder = std::make_unique<OtherProgramHolding>(held.device());
        QVERIFY2(holder->isHolding(), "the other program could not open its port");
    } else {
        lock = std::make_unique<LiveLockFile>(held.device());
        if (!lock->isMade())
            QSKIP("cannot write a lock file in /var/lock");
    }
    QVERIFY(QFile::link(held.device(), comEntry(4)));

    // The first simulator answers with the expected name, the second with OTHER1, and the third
    // never answers.
    SimProcess right({"--link", comEntry(1)});
    SimProcess other({"--link", comEntry(2), "--name", "OTHER1"});
    SimProcess silent({"--link", comEntry(3), "--silent"});
    QVERIFY(right.waitForDevices(1, kStartTimeout));
    QVERIFY(other.waitForDevices(1, kStartTimeout));
    QVERIFY(silent.waitForDevices(1, kStartTimeout));

    const PortCatalog catalog(m_settings->path(), {});
    // The catalog lists the four links in number order, and the results below follow that order.
    const QList<PortEntry> candidates = PortCatalog::probeCandidates(catalog.list({}, {}), false);
    QStringList names;
    for (const PortEntry &entry : candidates)
        names.append(entry.displayName());
    QCOMPARE(names, (QStringList{"com1", "com2", "com3", "com4"}));

    PortProbe probe;
    QSignalSpy results(&probe, &PortProbe::portFinished);
    QSignalSpy finished(&probe, &PortProbe::finished);
    QElapsedTimer clock;
    clock.start();
    probe.start(candidates, kBaudRate, kName.toByteArray());
    QVERIFY(probe.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, milliseconds(kSearchTimeout));
    // Logged so a slow run can be compared with the four-second limit even when it passes.
    qInfo("search of four ports took %lld ms (limit %lld ms)", clock.elapsed(), qint64(kSearchLimit.count() * 1000));

    // The finished signal's argument is false for a search that ran to its end; the cancel test
    // expects true.
    QCOMPARE(finished.constFirst().constFirst().toBool(), false);
    QVERIFY(!probe.isRunning());
    QCOMPARE(texts(probe), (QStringList{"found", "answered OTHER1", "no answer", "in use by another program"}));
    QCOMPARE(results.count(), 4);
    int found = 0;
    // The second argument of each portFinished signal carries that port's Result; exactly one of
    // the four reports Found.
    for (const QList<QVariant> &result : std::as_const(results))
        found += result.at(1).value<PortProbe::Result>().finding == Finding::Found;
    QCOMPARE(found, 1);

    // Each instrument was asked once; the held port was never opened, so nothing reached it.
    QCOMPARE(right.receivedCount("I?"), 1);
    QCOMPARE(other.receivedCount("I?"), 1);
    QCOMPARE(silent.receivedCount("I?"), 1);
    QCOMPARE(held.take(), QByteArray());

    for (SimProcess *sim : {&right, &other, &silent}) {
        const QString device = sim->devices().constLast();
        // Checking before the simulator has seen the close could find a port that is still
        // closing.
        QTRY_VERIFY_WITH_TIMEOUT(sim->errorOutput().contains("peer closed " + QFile::encodeName(device)),
                                 milliseconds(kArrivalTimeout));
        const QString left = leftBehindOn(device);
        QVERIFY2(left.isEmpty(), qPrintable(left));
    }
    // The holder and the lock are released first, because while they exist the fourth port is
    // rightly in use.
    if (holder)
        QVERIFY(holder->letGo());
    lock.reset();
    const QString left = leftBehindOn(held.device());
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

void TestPortProbe::answersAreLinesReadAfterTheQuery()
{
    // All asked in one search, as the search is meant to run.
    struct Case
    {
        const char *name;
        QByteArray startupTalk;
        QByteArray answer;
        QString shown;
        bool hangUp = false;
    };
    // Only lines that come after the query count: either line ending splits lines, talk sent while
    // starting is ignored, and the first line that is not the name is shown, with bytes that are
    // not text shown as codes and long lines cut to forty characters.
    const QList<Case> cases{
        {"the name", {}, "KVD7351\r", "found"},
        {"the name after other lines", {}, "booting\r\rKVD7351\r", "found"},
        {"line feeds around and inside", {}, "\nKVD\n7351\r\n", "found"},
        {"talk while starting, then the name", "booting\r", "KVD7351\r", "found"},
        {"the name said while starting is no answer", "KVD7351\r", {}, "no answer"},
        {"other talk while starting is no answer", "READY\r", {}, "no answer"},
        {"the name in other letters", {}, "kvd7351\r", "answered kvd7351"},
        {"the first other line is shown", {}, "ERR\rOTHER\r", "answered ERR"},
        {"an answer never ended", {}, "KVD7351", "answered KVD7351"},
        {"bytes that are no text are shown as codes", {}, QByteArray("A\x01\xff\tB\r", 6), "answered A\\x01\\xff\\x09B"},
        {"a long line is cut", {}, QByteArray(60, 'x') + '\r', "answered " + QString(40, QLatin1Char('x')) + "..."},
        {"an endless line", {}, QByteArray(LineAssembler::kMaxLineLength + 4096, 'x'),
         QStringLiteral("answered with a line longer than %1 bytes").arg(LineAssembler::kMaxLineLength)},
        {"silence", {}, {}, "no answer"},
        {"the cable pulled on the query", {}, {}, "failed: the device hung up or was removed", true},
    };
    // Every instrument must outlive the search, since its timer answers while the probe waits.
    std::vector<std::unique_ptr<ScriptedInstrument>> instruments;
    QList<PortEntry> candidates;
    for (const Case &each : cases) {
        instruments.push_back(std::make_unique<ScriptedInstrument>(each.startupTalk, each.answer, each.hangUp));
        QVERIFY2(instruments.back()->isValid(), "no pseudo-terminal available");
        candidates.append(candidate(instruments.back()->device()));
    }

    PortProbe probe;
    QSignalSpy finished(&probe, &PortProbe::finished);
    probe.start(candidates, kBaudRate, kName.toByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, milliseconds(kSearchTimeout));

    for (qsizetype index = 0; index < cases.size(); ++index) {
        const Case &each = cases.at(index);
        // Results keep the order of the candidates, so an index pairs each result with its case.
        const QString shown = probe.results().at(index) ? probe.results().at(index)->text() : QString();
        QVERIFY2(shown == each.shown, qPrintable(QStringLiteral("%1: \"%2\", expected \"%3\"").arg(each.name, shown, each.shown)));
        // Every case, even silence and the hang-up, was asked exactly once.
        QVERIFY2(instruments.at(index)->queries() == 1, each.name);
        if (!each.hangUp) {
            const QString left = leftBehindOn(instruments.at(index)->device());
            QVERIFY2(left.isEmpty(), qPrintable(left));
        } else {
            // The terminal is gone and its number free: a test running beside this one may have
            // taken and locked it since, so only a lock of this process counts.
            for (const QString &lock : lockFilesOf(instruments.at(index)->device()))
                QVERIFY2(PortSystem::lockFileHolder(lock) != PortSystem::LockHolder::ThisProcess, each.name);
        }
    }
}

void TestPortProbe::deviceReachedTwiceIsAskedOnce()
{
    SimProcess sim({"--link", comEntry(1)});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));
    // com7 leads to com1, which leads to the simulator's device, so all three candidates name one
    // device.
    QVERIFY(QFile::link(comEntry(1), comEntry(7)));

    PortProbe probe;
    QSignalSpy results(&probe, &PortProbe::portFinished);
    QSignalSpy finished(&probe, &PortProbe::finished);
    probe.start({candidate(comEntry(7)), candidate(sim.devices().constLast()), candidate(comEntry(1))}, kBaudRate,
                kName.toByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, milliseconds(kSearchTimeout));

    // All three report found while the simulator got one query, so a device reached by several
    // names is asked once and its result is shared.
    QCOMPARE(texts(probe), (QStringList{"found", "found", "found"}));
    QCOMPARE(results.count(), 3);
    QCOMPARE(sim.receivedCount("I?"), 1);
}

void TestPortProbe::portsThatCannotBeAskedSayWhy_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("shown"); // "@" stands for the settings folder, "%" for the device's group

    QTest::newRow("link to an unplugged adapter")
        << "dangling" << "cannot open: /dev/ttyUSB-unplugged leads nowhere";
    QTest::newRow("regular file named com1") << "file" << "cannot open: @/com1 is not a serial device";
    QTest::newRow("folder named com1") << "folder" << "cannot open: @/com1 is not a serial device";
    QTest::newRow("the device this copy has open, by another name") << "open here" << "in use by this monitor";
    QTest::newRow("locked by this copy") << "locked here" << "in use by this monitor";
    QTest::newRow("no right to open it")
        << "denied" << "cannot open: permission denied (add your user to the % group)";
}

void TestPortProbe::portsThatCannotBeAskedSayWhy()
{
    QFETCH(QString, situation);
    QFETCH(QString, shown);

    // This instrument would answer with the right name, yet every row expects it never to be
    // queried.
    ScriptedInstrument instrument({}, "KVD7351\r");
    QVERIFY2(instrument.isValid(), "no pseudo-terminal available");
    const QString entry = comEntry(1);
    QString openHere;
    QSerialPort ownPort;
    if (situation == QLatin1String("dangling")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/ttyUSB-unplugged"), entry));
    } else if (situation == QLatin1String("file")) {
        QFile file(entry);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (situation == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(entry));
    } else {
        // The remaining situations link com1 to the live instrument so that only the named
        // obstacle stops the query.
        QVERIFY(QFile::link(instrument.device(), entry));
    }
    if (situation == QLatin1String("open here")) {
        // Passed to the catalog and the probe as the device this monitor already has open.
        openHere = instrument.device();
    } else if (situation == QLatin1String("locked here")) {
        // Opening it here with QSerialPort puts it in use by this process, so the probe must say
        // this monitor has it.
        ownPort.setPortName(instrument.device());
        QVERIFY(ownPort.open(QIODevice::ReadWrite));
    } else if (situation == QLatin1String("denied")) {
        if (::geteuid() == 0)
            QSKIP("the superuser may open any device");
        // Serial ports belong to "dialout"; pseudo-terminals to "tty", or another group in a
        // container.
        const QString group = QFileInfo(instrument.device()).group();
        if (group.isEmpty() || group == QLatin1String("root"))
            QSKIP("the terminal belongs to no group a user could join");
        shown.replace(QLatin1Char('%'), group);
        // With every permission bit cleared, an ordinary user's open fails with permission denied,
        // and the message names the device's group.
        QVERIFY(QFile::setPermissions(instrument.device(), QFileDevice::Permissions{}));
    }

    const PortCatalog catalog(m_settings->path(), {});
    // Even a dangling link, a plain file or a folder stays among the candidates, so each gets its
    // own reason.
    const QList<PortEntry> candidates = PortCatalog::probeCandidates(catalog.list({}, openHere), false);
    QCOMPARE(candidates.size(), 1);
    PortProbe probe;
    QSignalSpy finished(&probe, &PortProbe::finished);
    probe.start(candidates, kBaudRate, kName.toByteArray(), openHere);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, milliseconds(kSearchTimeout));

    QCOMPARE(texts(probe), QStringList{QString(shown).replace(QLatin1Char('@'), m_settings->path())});
    QCOMPARE(instrument.queries(), 0);
}

void TestPortProbe::portAnotherProgramHoldsIsLeftAsItIs_data()
{
    OtherProgramHolding::addHoldRows();
}

void TestPortProbe::portAnotherProgramHoldsIsLeftAsItIs()
{
    QFETCH(OtherProgramHolding::Hold, hold);

    PtyInstrument held;
    QVERIFY2(held.isValid(), "no pseudo-terminal available");
    OtherProgramHolding holder(held.device(), hold);
    if (!holder.isHolding())
        QSKIP("the other program could not hold its port (no lock folder to write?)");
    // Read before the probe runs so the check after it can show the mode was not changed.
    const std::optional<bool> exclusiveBefore = OtherProgramHolding::isExclusive(held.device());

    PortProbe probe;
    QSignalSpy finished(&probe, &PortProbe::finished);
    probe.start({candidate(held.device())}, kBaudRate, kName.toByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, milliseconds(kSearchTimeout));

    QCOMPARE(texts(probe), QStringList{"in use by another program"});
    // The probe wrote nothing to the device the other program holds.
    QCOMPARE(held.take(), QByteArray());
    // Its lock file and its mode are as it left them.
    QCOMPARE(holder.lockFileIsThere(), OtherProgramHolding::leavesALockFile(hold));
    QCOMPARE(OtherProgramHolding::isExclusive(held.device()), exclusiveBefore);
    QVERIFY(holder.letGo());
}

void TestPortProbe::cancelClosesEveryPortAtOnce()
{
    SimProcess first({"--link", comEntry(1), "--silent"});
    SimProcess second({"--link", comEntry(2), "--silent"});
    QVERIFY(first.waitForDevices(1, kStartTimeout));
    QVERIFY(second.waitForDevices(1, kStartTimeout));

    PortProbe probe;
    QSignalSpy results(&probe, &PortProbe::portFinished);
    QSignalSpy finished(&probe, &PortProbe::finished);
    probe.start(PortCatalog::probeCandidates(PortCatalog(m_settings->path(), {}).list({}, {}), false), kBaudRate,
                kName.toByteArray());
    // Cancelling only after both simulators have seen the probe open their ports tests closing
    // ports that are really open.
    QTRY_VERIFY_WITH_TIMEOUT(first.errorOutput().contains("peer opened") && second.errorOutput().contains("peer opened"),
                             milliseconds(kArrivalTimeout));

    probe.cancel();

    // Cancel emits finished before it returns, with true for a cancelled search, and the ports are
    // already free when it does.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.constFirst().constFirst().toBool(), true);
    QVERIFY(!probe.isRunning());
    for (SimProcess *sim : {&first, &second}) {
        const QString left = leftBehindOn(sim->devices().constLast());
        QVERIFY2(left.isEmpty(), qPrintable(left));
    }
    // Nothing of the cancelled search comes later: not the query, not a result.
    QTest::qWait(milliseconds(PortProbe::kSettleTime + 200ms));
    QCOMPARE(results.count(), 0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(first.receivedCount("I?"), 0);
    QCOMPARE(second.receivedCount("I?"), 0);
}

QTEST_GUILESS_MAIN(TestPortProbe)
#include "tst_port_probe.moc"
