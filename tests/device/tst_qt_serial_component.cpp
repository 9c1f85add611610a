// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/qt_serial_component.h"

#include "e2e/other_program_holding.h"
#include "pty_instrument.h"

#include <QFile>
#include <QFileInfo>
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

Q_DECLARE_METATYPE(SerialError)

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
    void readTakesAllThatWaitsAndStaysValid();
    void lineFormatIsApplied_data();
    void lineFormatIsApplied();
    void formatTheDeviceRefusesKeepsThePortClosed();
    void openErrors_data();
    void openErrors();
    void portNumberBelowOneIsRefused();
    void secondOpenerOfOneDeviceGetsAlreadyOpen_data();
    void secondOpenerOfOneDeviceGetsAlreadyOpen();
    void anotherCopyKeepsThePortUntilKilledThenNothingIsLeft();
    void portAnotherProgramHoldsIsLeftAsItIs_data();
    void portAnotherProgramHoldsIsLeftAsItIs();
    void deniedDeviceSaysHowToGetAccess();
    void hangUpClosesThePortAndNotifiesOnce();
    void outputOnAClosedPortIsRefused();
    void outputToADeviceThatNeverReadsIsBounded();
    void movedLinkIsNoticedOnTheOpenPort();

private:
    // A com<port> link in the executable's directory that leads to `target`.
    bool linkPort(int port, const QString &target)
    {
        return QFile::link(target, m_executableDir->filePath(QStringLiteral("com%1").arg(port)));
    }
    std::unique_ptr<QtSerialComponent> makeComponent(int port = kPort)
    {
        auto component = std::make_unique<QtSerialComponent>(m_executableDir->path());
        component->setPortNumber(port);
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
    QSignalSpy notifications(component.get(), &SerialComponent::readyRead);

    QCOMPARE(component->setLineFormat(LineFormat{}).number, SerialError::None);
    QCOMPARE(component->openDevice(), QString());
    QCOMPARE(component->open().number, SerialError::None);
    QVERIFY(component->isOpen());
    // The port list tells this copy's port by the device behind the link.
    QCOMPARE(component->openDevice(), QFileInfo(m_terminal->device()).canonicalFilePath());
    // A pseudo-terminal has no modem lines; holding them off must not disturb anything.
    component->setModemLines(false, false);
    QCOMPARE(component->write("I?\r").number, SerialError::None);

    QTRY_COMPARE_WITH_TIMEOUT(m_terminal->received(), QByteArray("I?\r"), kArrival);
    QCOMPARE(notifications.count(), 0);

    QByteArray arrived;
    connect(component.get(), &SerialComponent::readyRead, this, [&] { arrived += component->read().toByteArray(); });
    QVERIFY(m_terminal->sendAll("KVD7351\r", kArrivalTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(arrived, QByteArray("KVD7351\r"), kArrival);
    QVERIFY(component->isOpen());
    component->close();
    QCOMPARE(component->openDevice(), QString());
}

void TestQtSerialComponent::readTakesAllThatWaitsAndStaysValid()
{
    auto component = makeComponent();
    QCOMPARE(component->open().number, SerialError::None);
    QVERIFY(m_terminal->sendAll("ABCDEF", kArrivalTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(component->bytesAvailable(), 6, kArrival);

    QCOMPARE(component->read(), QByteArrayView("ABCDEF"));
    QCOMPARE(component->bytesAvailable(), 0);
    QVERIFY(component->read().isEmpty());

    // A line handler writes and may close the port while the link still walks what it read.
    QVERIFY(m_terminal->sendAll("GH", kArrivalTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(component->bytesAvailable(), 2, kArrival);
    const QByteArrayView held = component->read();
    component->write("RKA\r");
    component->close();
    QCOMPARE(held, QByteArrayView("GH"));
    QCOMPARE(component->bytesAvailable(), 0);
    QVERIFY(component->read().isEmpty());
}

void TestQtSerialComponent::lineFormatIsApplied_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("parity"); // LineFormat::Parity
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<bool>("twoStopBits");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("speed"); // the line's speed afterwards; 0 when it must not change

    QTest::newRow("the instrument's format") << 19200 << int(LineFormat::Parity::None) << 8 << false << 0 << int(B19200);
    QTest::newRow("two stop bits") << 4800 << int(LineFormat::Parity::None) << 8 << true << 0 << int(B4800);
    // A pseudo-terminal carries 8 data bits without parity only. The speed of a refused format
    // must not stay behind either.
    QTest::newRow("parity the device refuses") << 4800 << int(LineFormat::Parity::Even) << 8 << false << 8015 << 0;
    QTest::newRow("data bits the device refuses") << 4800 << int(LineFormat::Parity::None) << 7 << true << 8015 << 0;
}

void TestQtSerialComponent::lineFormatIsApplied()
{
    QFETCH(int, baudRate);
    QFETCH(int, parity);
    QFETCH(int, dataBits);
    QFETCH(bool, twoStopBits);
    QFETCH(int, error);
    QFETCH(int, speed);

    auto component = makeComponent();
    QCOMPARE(component->open().number, SerialError::None);
    const termios modeBefore = m_terminal->lineMode();
    const speed_t before = ::cfgetospeed(&modeBefore);

    LineFormat format;
    format.baudRate = baudRate;
    format.parity = LineFormat::Parity(parity);
    format.dataBits = dataBits;
    format.stopBits = twoStopBits ? LineFormat::StopBits::Two : LineFormat::StopBits::One;
    const SerialError result = component->setLineFormat(format);

    QCOMPARE(result.number, error);
    QVERIFY(component->isOpen()); // a refused format changes nothing else
    const termios mode = m_terminal->lineMode();
    QCOMPARE(::cfgetospeed(&mode), speed ? speed_t(speed) : before);
    QCOMPARE((mode.c_cflag & CSTOPB) != 0, error == 0 && twoStopBits);
}

void TestQtSerialComponent::formatTheDeviceRefusesKeepsThePortClosed()
{
    auto component = makeComponent();
    // Set while closed, the format is only kept: the device has its say at the open.
    LineFormat even;
    even.parity = LineFormat::Parity::Even;
    QCOMPARE(component->setLineFormat(even).number, SerialError::None);

    const SerialError error = component->open();

    QCOMPARE(error.number, SerialError::SettingsRejected);
    QVERIFY(error.detail.contains(m_terminal->device()));
    QVERIFY(!component->isOpen());

    QCOMPARE(component->setLineFormat(LineFormat{}).number, SerialError::None);
    QCOMPARE(component->open().number, SerialError::None);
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

    const SerialError result = component->open();

    QCOMPARE(result.number, error);
    QVERIFY2(result.detail.contains(detailMentions), qPrintable(result.detail));
    QVERIFY(!component->isOpen());
}

void TestQtSerialComponent::portNumberBelowOneIsRefused()
{
    auto component = makeComponent();
    QCOMPARE(component->setPortNumber(0).number, SerialError::InvalidPortNumber);
    QCOMPARE(component->setPortNumber(-3).number, SerialError::InvalidPortNumber);
    QCOMPARE(component->portNumber(), kPort);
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
    QCOMPARE(first->open().number, SerialError::None);

    const SerialError error = second->open();

    QCOMPARE(error.number, SerialError::PortAlreadyOpen);
    QVERIFY2(error.detail.contains(m_terminal->device()), qPrintable(error.detail));
    QVERIFY(!second->isOpen());
    QVERIFY(first->isOpen());

    first->close();
    QCOMPARE(second->open().number, SerialError::None);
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
        other.setPortNumber(kPort);
        const char opened = other.open() ? 'n' : 'y';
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
    QCOMPARE(component->open().number, SerialError::PortAlreadyOpen);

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

    const SerialError error = component->open();
    QVERIFY2(!error, qPrintable(error.detail));
}

void TestQtSerialComponent::portAnotherProgramHoldsIsLeftAsItIs_data()
{
    OtherProgramHolding::addHoldRows();
}

void TestQtSerialComponent::portAnotherProgramHoldsIsLeftAsItIs()
{
    QFETCH(OtherProgramHolding::Hold, hold);

    OtherProgramHolding holder(m_terminal->device(), hold);
    if (!holder.isHolding())
        QSKIP("the other program could not hold its port (no lock folder to write?)");
    const std::optional<bool> exclusiveBefore = OtherProgramHolding::isExclusive(m_terminal->device());
    auto component = makeComponent();

    const SerialError error = component->open();

    QCOMPARE(error.number, SerialError::PortAlreadyOpen);
    QVERIFY2(error.detail.contains(QStringLiteral("in use by another program")), qPrintable(error.detail));
    QVERIFY(!component->isOpen());
    QCOMPARE(holder.lockFileIsThere(), OtherProgramHolding::leavesALockFile(hold));
    QCOMPARE(OtherProgramHolding::isExclusive(m_terminal->device()), exclusiveBefore);

    // Once it lets go, the port is this copy's. Exclusive mode on a pseudo-terminal outlives its
    // holder for as long as the other side stays open, so that port stays out of reach.
    QVERIFY(holder.letGo());
    if (hold == OtherProgramHolding::Hold::ExclusiveMode)
        return;
    const SerialError afterwards = component->open();
    QVERIFY2(!afterwards, qPrintable(afterwards.detail));
}

void TestQtSerialComponent::deniedDeviceSaysHowToGetAccess()
{
    if (::geteuid() == 0)
        QSKIP("the superuser may open any device");
    QVERIFY(QFile::setPermissions(m_terminal->device(), QFileDevice::Permissions{}));
    auto component = makeComponent();

    const SerialError error = component->open();

    QCOMPARE(error.number, SerialError::PermissionDenied);
    QVERIFY2(error.detail.contains(m_terminal->device()), qPrintable(error.detail));
    QVERIFY2(error.detail.contains(QStringLiteral("access")) || error.detail.contains(QStringLiteral("group")),
             qPrintable(error.detail));
}

void TestQtSerialComponent::hangUpClosesThePortAndNotifiesOnce()
{
    auto component = makeComponent();
    QSignalSpy failures(component.get(), &SerialComponent::failed);
    QCOMPARE(component->open().number, SerialError::None);

    m_terminal->close();
    // Nothing is reported from inside a call: the write is accepted and the failure comes later.
    component->write("RKA\r");
    QCOMPARE(failures.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, kArrival);
    QVERIFY(!component->isOpen());
    const auto error = failures.first().first().value<SerialError>();
    QVERIFY(error.number == SerialError::ReadFailed || error.number == SerialError::WriteFailed);
    QVERIFY2(error.detail.contains(m_terminal->device()), qPrintable(error.detail));

    // QSerialPort repeats the error on every turn of the event loop while the descriptor is open;
    // a closed port keeps the loop idle and the count at one.
    const std::clock_t cpuBefore = std::clock();
    QTest::qWait(int(kQuietPeriod.count()));
    const double cpuSeconds = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    QCOMPARE(failures.count(), 1);
    QVERIFY2(cpuSeconds < 0.1, qPrintable(QStringLiteral("the idle wait used %1 s of processor").arg(cpuSeconds)));
}

void TestQtSerialComponent::outputOnAClosedPortIsRefused()
{
    auto component = makeComponent();
    QCOMPARE(component->write("I?\r").number, SerialError::PortNotOpen);
    component->close(); // closing a closed port is harmless
    QVERIFY(component->read().isEmpty());
    QCOMPARE(component->bytesAvailable(), 0);
}

void TestQtSerialComponent::outputToADeviceThatNeverReadsIsBounded()
{
    // The instrument's end never reads: what the terminal buffers fills up, and the rest waits in
    // the component until the bound is reached. Further commands are refused, not queued.
    auto component = makeComponent();
    QCOMPARE(component->open().number, SerialError::None);
    const QByteArray command(1000, 'x');
    SerialError refusal;
    for (int n = 0; n < 1000 && !refusal; ++n) {
        refusal = component->write(command);
        QCoreApplication::processEvents(); // lets QSerialPort hand what it can to the terminal
    }

    QCOMPARE(refusal.number, SerialError::DeviceNotReading);
    QVERIFY2(refusal.detail.contains(QStringLiteral("does not read")), qPrintable(refusal.detail));
    QVERIFY(component->isOpen());
    for (int n = 0; n < 100; ++n)
        QCOMPARE(component->write(command).number, SerialError::DeviceNotReading);

    // Once the device reads again, so does the port.
    QTRY_VERIFY_WITH_TIMEOUT((m_terminal->take(), component->write(command).number == SerialError::None), kArrival);
}

void TestQtSerialComponent::movedLinkIsNoticedOnTheOpenPort()
{
    auto component = makeComponent();
    QCOMPARE(component->open().number, SerialError::None);
    QVERIFY(!component->portNumberMoved());

    // The link is removed (an adapter's name vanished while it restarts): port 3 now names the
    // built-in /dev/ttyS2.
    const QString link = m_executableDir->filePath(QStringLiteral("com%1").arg(kPort));
    QVERIFY(QFile::remove(link));
    QVERIFY(component->portNumberMoved());

    // Back to the same device: nothing moved.
    QVERIFY(linkPort(kPort, m_terminal->device()));
    QVERIFY(!component->portNumberMoved());

    // Re-pointed to another device.
    PtyInstrument other;
    QVERIFY(QFile::remove(link));
    QVERIFY(linkPort(kPort, other.device()));
    QVERIFY(component->portNumberMoved());
}

QTEST_GUILESS_MAIN(TestQtSerialComponent)
#include "tst_qt_serial_component.moc"
