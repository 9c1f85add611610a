#include "device/qt_serial_component.h"

#include "pty_instrument.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <ctime>

#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kPort = 3;

// How long a byte may take through the pseudo-terminal and the event loop; normally a few
// milliseconds.
constexpr std::chrono::milliseconds kArrivalTimeout{1000};
constexpr int kArrival = int(kArrivalTimeout.count());
// Long enough for a busy loop to show, short enough for a unit test.
constexpr std::chrono::milliseconds kQuietPeriod{200};

} // namespace

class TestQtSerialComponent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void exchangesLinesThroughAComLink();
    void inputTakesAtMostInputLenAndStaysValid();
    void notifiesOnlyOnceRThresholdCharactersWait();
    void settingsAreCheckedAndApplied_data();
    void settingsAreCheckedAndApplied();
    void formatTheDeviceRefusesKeepsThePortClosed();
    void openErrors_data();
    void openErrors();
    void portNumberBelowOneIsRefused();
    void secondOpenerOfOneDeviceGetsAlreadyOpen_data();
    void secondOpenerOfOneDeviceGetsAlreadyOpen();
    void anotherCopyKeepsThePortUntilKilledThenNothingIsLeft();
    void deniedDeviceSaysHowToGetAccess();
    void hangUpClosesThePortAndNotifiesOnce();
    void outputOnAClosedPortIsRefused();

private:
    // A com<port> link in the executable's directory that leads to `target`.
    bool linkPort(int port, const QString &target)
    {
        return QFile::link(target, m_executableDir->filePath(QStringLiteral("com%1").arg(port)));
    }
    std::unique_ptr<QtSerialComponent> makeComponent(int port = kPort)
    {
        auto component = std::make_unique<QtSerialComponent>(m_executableDir->path());
        component->setCommPort(port);
        return component;
    }

    std::unique_ptr<QTemporaryDir> m_executableDir;
    std::unique_ptr<PtyInstrument> m_terminal;
};

void TestQtSerialComponent::init()
{
    m_executableDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_executableDir->isValid());
    m_terminal = std::make_unique<PtyInstrument>();
    QVERIFY2(m_terminal->isValid(), "no pseudo-terminal available");
    QVERIFY(linkPort(kPort, m_terminal->device()));
}

void TestQtSerialComponent::cleanup()
{
    m_terminal.reset();
    m_executableDir.reset();
}

void TestQtSerialComponent::exchangesLinesThroughAComLink()
{
    auto component = makeComponent();
    QSignalSpy notifications(component.get(), &SerialComponent::OnComm);

    QCOMPARE(component->setSettings("9600,n,8,1").number, SerialError::None);
    component->setHandshaking(0);
    QCOMPARE(component->setPortOpen(true).number, SerialError::None);
    QVERIFY(component->portOpen());
    // A pseudo-terminal has no modem lines; holding them off must not disturb anything.
    component->setDTREnable(false);
    component->setRTSEnable(false);
    component->setRThreshold(1);
    component->setInputLen(0);
    QCOMPARE(component->setOutput("I?\r").number, SerialError::None);

    QTRY_COMPARE_WITH_TIMEOUT(m_terminal->received(), QByteArray("I?\r"), kArrival);
    QCOMPARE(notifications.count(), 0);

    QByteArray arrived;
    connect(component.get(), &SerialComponent::OnComm, this, [&] {
        if (component->commEvent() == SerialComponent::CommEventReceive)
            arrived += component->input().toByteArray();
    });
    QVERIFY(m_terminal->sendAll("KVD7351\r", kArrivalTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(arrived, QByteArray("KVD7351\r"), kArrival);
    QVERIFY(component->portOpen());
}

void TestQtSerialComponent::inputTakesAtMostInputLenAndStaysValid()
{
    auto component = makeComponent();
    QCOMPARE(component->setPortOpen(true).number, SerialError::None);
    QVERIFY(m_terminal->sendAll("ABCDEF", kArrivalTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(component->inBufferCount(), 6, kArrival);

    component->setInputLen(2);
    QCOMPARE(component->input(), QByteArrayView("AB"));
    QCOMPARE(component->inBufferCount(), 4);

    component->setInputLen(0);
    const QByteArrayView rest = component->input();
    QCOMPARE(rest, QByteArrayView("CDEF"));
    QCOMPARE(component->inBufferCount(), 0);
    QVERIFY(component->input().isEmpty());

    // A line handler writes and may close the port while the link still walks what it read.
    QVERIFY(m_terminal->sendAll("GH", kArrivalTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(component->inBufferCount(), 2, kArrival);
    const QByteArrayView held = component->input();
    component->setOutput("RKA\r");
    component->setPortOpen(false);
    QCOMPARE(held, QByteArrayView("GH"));
    QCOMPARE(component->inBufferCount(), 0);
    QVERIFY(component->input().isEmpty());
}

void TestQtSerialComponent::notifiesOnlyOnceRThresholdCharactersWait()
{
    auto component = makeComponent();
    QSignalSpy notifications(component.get(), &SerialComponent::OnComm);
    QCOMPARE(component->setPortOpen(true).number, SerialError::None);
    component->setRThreshold(3);

    QVERIFY(m_terminal->sendAll("AB", kArrivalTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(component->inBufferCount(), 2, kArrival);
    QCOMPARE(notifications.count(), 0);

    QVERIFY(m_terminal->sendAll("C", kArrivalTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.count(), 1, kArrival);
    QCOMPARE(component->commEvent(), SerialComponent::CommEventReceive);
    QCOMPARE(component->inBufferCount(), 3);

    component->setRThreshold(0); // never
    component->input();
    QVERIFY(m_terminal->sendAll("DEF", kArrivalTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(component->inBufferCount(), 3, kArrival);
    QCOMPARE(notifications.count(), 1);
}

void TestQtSerialComponent::settingsAreCheckedAndApplied_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("speed"); // the line's speed afterwards; 0 when it must not change
    QTest::addColumn<bool>("twoStopBits");

    QTest::newRow("monitor's own string") << QByteArray("19200,n,8,1") << 0 << int(B19200) << false;
    QTest::newRow("parity letter in capitals") << QByteArray("4800,N,8,2") << 0 << int(B4800) << true;
    QTest::newRow("blanks around fields") << QByteArray(" 2400 , n , 8 , 1 ") << 0 << int(B2400) << false;
    QTest::newRow("baud not a number") << QByteArray("fast,n,8,1") << 380 << 0 << false;
    QTest::newRow("negative baud") << QByteArray("-9600,n,8,1") << 380 << 0 << false;
    QTest::newRow("zero baud") << QByteArray("0,n,8,1") << 380 << 0 << false;
    QTest::newRow("baud beyond 32 bits") << QByteArray("99999999999,n,8,1") << 380 << 0 << false;
    QTest::newRow("unknown parity") << QByteArray("9600,x,8,1") << 380 << 0 << false;
    QTest::newRow("nine data bits") << QByteArray("9600,n,9,1") << 380 << 0 << false;
    QTest::newRow("three stop bits") << QByteArray("9600,n,8,3") << 380 << 0 << false;
    QTest::newRow("field missing") << QByteArray("9600,n,8") << 380 << 0 << false;
    QTest::newRow("field too many") << QByteArray("9600,n,8,1,1") << 380 << 0 << false;
    QTest::newRow("empty") << QByteArray() << 380 << 0 << false;
    // A pseudo-terminal carries 8 data bits without parity only. The speed of a refused string
    // must not stay behind either.
    QTest::newRow("parity the device refuses") << QByteArray("4800,E,8,1") << 8015 << 0 << false;
    QTest::newRow("data bits the device refuses") << QByteArray("4800,n,7,2") << 8015 << 0 << false;
}

void TestQtSerialComponent::settingsAreCheckedAndApplied()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, error);
    QFETCH(int, speed);
    QFETCH(bool, twoStopBits);

    auto component = makeComponent();
    QCOMPARE(component->setPortOpen(true).number, SerialError::None);
    const termios modeBefore = m_terminal->lineMode();
    const speed_t before = ::cfgetospeed(&modeBefore);

    const SerialError result = component->setSettings(settings);

    QCOMPARE(result.number, error);
    QVERIFY(component->portOpen()); // a refused string changes nothing else
    const termios mode = m_terminal->lineMode();
    QCOMPARE(::cfgetospeed(&mode), speed ? speed_t(speed) : before);
    QCOMPARE((mode.c_cflag & CSTOPB) != 0, twoStopBits);
}

void TestQtSerialComponent::formatTheDeviceRefusesKeepsThePortClosed()
{
    auto component = makeComponent();
    // Written while closed, the string is only kept: the device has its say at the open.
    QCOMPARE(component->setSettings("9600,E,8,1").number, SerialError::None);

    const SerialError error = component->setPortOpen(true);

    QCOMPARE(error.number, SerialError::SettingsRejected);
    QVERIFY(error.detail.contains(m_terminal->device()));
    QVERIFY(!component->portOpen());

    QCOMPARE(component->setSettings("9600,N,8,1").number, SerialError::None);
    QCOMPARE(component->setPortOpen(true).number, SerialError::None);
}

void TestQtSerialComponent::openErrors_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("linkTarget"); // for com<port>; empty for no link
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("detailMentions");

    QTest::newRow("dangling com link: the adapter is unplugged")
        << 5 << "/dev/ttyUSB-unplugged" << 8002 << "/dev/ttyUSB-unplugged";
    QTest::newRow("no com link and no such built-in port") << 250 << QString() << 8002 << "/dev/ttyS249";
    QTest::newRow("not a terminal") << 6 << "/dev/null" << 8012 << "/dev/null";
}

void TestQtSerialComponent::openErrors()
{
    QFETCH(int, port);
    QFETCH(QString, linkTarget);
    QFETCH(int, error);
    QFETCH(QString, detailMentions);

    if (!linkTarget.isEmpty())
        QVERIFY(linkPort(port, linkTarget));
    auto component = makeComponent(port);

    const SerialError result = component->setPortOpen(true);

    QCOMPARE(result.number, error);
    QVERIFY2(result.detail.contains(detailMentions), qPrintable(result.detail));
    QVERIFY(!component->portOpen());
}

void TestQtSerialComponent::portNumberBelowOneIsRefused()
{
    auto component = makeComponent();
    QCOMPARE(component->setCommPort(0).number, SerialError::InvalidPortNumber);
    QCOMPARE(component->setCommPort(-3).number, SerialError::InvalidPortNumber);
    QCOMPARE(component->commPort(), kPort);
}

void TestQtSerialComponent::secondOpenerOfOneDeviceGetsAlreadyOpen_data()
{
    QTest::addColumn<int>("secondPort");
    QTest::addColumn<bool>("secondLinksToFirstLink");

    QTest::newRow("the same port number") << kPort << false;
    // Two copies whose com links differ must still meet at one lock.
    QTest::newRow("another link to the same device") << kPort + 1 << true;
}

void TestQtSerialComponent::secondOpenerOfOneDeviceGetsAlreadyOpen()
{
    QFETCH(int, secondPort);
    QFETCH(bool, secondLinksToFirstLink);

    if (secondLinksToFirstLink)
        QVERIFY(linkPort(secondPort, m_executableDir->filePath(QStringLiteral("com%1").arg(kPort))));
    auto first = makeComponent();
    auto second = makeComponent(secondPort);
    QCOMPARE(first->setPortOpen(true).number, SerialError::None);

    const SerialError error = second->setPortOpen(true);

    QCOMPARE(error.number, SerialError::PortAlreadyOpen);
    QVERIFY2(error.detail.contains(m_terminal->device()), qPrintable(error.detail));
    QVERIFY(!second->portOpen());
    QVERIFY(first->portOpen());

    first->setPortOpen(false);
    QCOMPARE(second->setPortOpen(true).number, SerialError::None);
}

void TestQtSerialComponent::anotherCopyKeepsThePortUntilKilledThenNothingIsLeft()
{
    // Another copy of the monitor, in a process of its own, opens the port and holds it until it
    // is killed, leaving its lock file behind.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(ready[0]);
        QtSerialComponent other(m_executableDir->path());
        other.setCommPort(kPort);
        const char opened = other.setPortOpen(true) ? 'n' : 'y';
        if (::write(ready[1], &opened, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char opened = 0;
    const bool told = ::read(ready[0], &opened, 1) == 1;
    ::close(ready[0]);
    bool childRuns = true;
    auto killChild = [&] {
        if (!childRuns)
            return;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        childRuns = false;
    };
    const auto killChildOnFailure = qScopeGuard(killChild);
    QVERIFY2(told && opened == 'y', "the other copy could not open the port");

    // While it runs, this copy is kept out.
    auto component = makeComponent();
    QCOMPARE(component->setPortOpen(true).number, SerialError::PortAlreadyOpen);

    killChild();
    // Our master end keeps the terminal alive, as the simulator or a network bridge would. Had the
    // killed copy left it in exclusive mode, only the superuser could open it again; the test may
    // run as the superuser, so the mode itself is looked at.
    const int plain = ::open(m_terminal->device().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY2(plain >= 0, "the terminal was left exclusive");
    int exclusive = -1;
    const bool known = ::ioctl(plain, TIOCGEXCL, &exclusive) == 0;
    ::close(plain);
    QVERIFY(known);
    QCOMPARE(exclusive, 0);

    const SerialError error = component->setPortOpen(true);
    QVERIFY2(!error, qPrintable(error.detail));
}

void TestQtSerialComponent::deniedDeviceSaysHowToGetAccess()
{
    if (::geteuid() == 0)
        QSKIP("the superuser may open any device");
    QVERIFY(QFile::setPermissions(m_terminal->device(), QFileDevice::Permissions{}));
    auto component = makeComponent();

    const SerialError error = component->setPortOpen(true);

    QCOMPARE(error.number, SerialError::PermissionDenied);
    QVERIFY2(error.detail.contains(m_terminal->device()), qPrintable(error.detail));
    QVERIFY2(error.detail.contains(QStringLiteral("access")) || error.detail.contains(QStringLiteral("group")),
             qPrintable(error.detail));
}

void TestQtSerialComponent::hangUpClosesThePortAndNotifiesOnce()
{
    auto component = makeComponent();
    QSignalSpy notifications(component.get(), &SerialComponent::OnComm);
    QCOMPARE(component->setPortOpen(true).number, SerialError::None);
    component->setRThreshold(1);

    m_terminal->close();
    // Nothing is reported from inside a call: the write is accepted and the failure comes later.
    component->setOutput("RKA\r");
    QCOMPARE(notifications.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(notifications.count(), 1, kArrival);
    QCOMPARE(component->commEvent(), SerialComponent::CommEventError);
    QVERIFY(!component->portOpen());
    const SerialError error = component->lastError();
    QVERIFY(error.number == SerialError::ReadFailed || error.number == SerialError::WriteFailed);
    QVERIFY2(error.detail.contains(m_terminal->device()), qPrintable(error.detail));

    // QSerialPort repeats the error on every turn of the event loop while the descriptor is open;
    // a closed port keeps the loop idle and the count at one.
    const std::clock_t cpuBefore = std::clock();
    QTest::qWait(int(kQuietPeriod.count()));
    const double cpuSeconds = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    QCOMPARE(notifications.count(), 1);
    QVERIFY2(cpuSeconds < 0.1, qPrintable(QStringLiteral("the idle wait used %1 s of processor").arg(cpuSeconds)));
}

void TestQtSerialComponent::outputOnAClosedPortIsRefused()
{
    auto component = makeComponent();
    QCOMPARE(component->setOutput("I?\r").number, SerialError::PortNotOpen);
    QCOMPARE(component->setPortOpen(false).number, SerialError::None); // closing twice is harmless
    QVERIFY(component->input().isEmpty());
    QCOMPARE(component->inBufferCount(), 0);
}

QTEST_GUILESS_MAIN(TestQtSerialComponent)
#include "tst_qt_serial_component.moc"
