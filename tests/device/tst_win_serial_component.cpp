// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/win_serial_component.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

#include <windows.h>

Q_DECLARE_METATYPE(SerialError)

// The Win32 serial component on real COM ports. A Windows test cannot make a pseudo-terminal, so
// the ports come from outside: scripts/check-windows runs Linux instrument simulators on
// pseudo-terminals, maps them as COM ports for Wine, and names them here:
//   MONITOR_TEST_INSTRUMENT_PORT       an instrument that answers (instrument-sim)
//   MONITOR_TEST_NEVER_READING_PORT    one that never reads (instrument-sim --never-read)
//   MONITOR_TEST_MISSING_PORT          a port number that names no port
// The cases that need no port run everywhere.

namespace {

constexpr std::chrono::milliseconds kArrivalTimeout{3000};
constexpr int kArrival = int(kArrivalTimeout.count());
constexpr QByteArrayView kIdentity = "KVD7351\r";

// The port number in the variable, or 0 when the variable is not set.
// Wine's own export, which no Windows has.
bool runsUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

int portFrom(const char *variable)
{
    return qEnvironmentVariableIntValue(variable);
}

} // namespace

class TestWinSerialComponent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exchangesLinesWithTheInstrument();
    void readTakesAllThatWaitsAndStaysValid();
    void lineFormatIsApplied_data();
    void lineFormatIsApplied();
    void missingPortIsInvalid();
    void portNumberBelowOneIsRefused();
    void secondOpenerGetsAlreadyOpen();
    void outputOnAClosedPortIsRefused();
    void outputToADeviceThatNeverReadsIsBounded();

private:
    static std::unique_ptr<WinSerialComponent> openInstrument()
    {
        auto component = std::make_unique<WinSerialComponent>();
        component->setPortNumber(portFrom("MONITOR_TEST_INSTRUMENT_PORT"));
        return component;
    }
};

void TestWinSerialComponent::exchangesLinesWithTheInstrument()
{
    const int port = portFrom("MONITOR_TEST_INSTRUMENT_PORT");
    if (port == 0)
        QSKIP("MONITOR_TEST_INSTRUMENT_PORT is not set (scripts/check-windows sets it)");
    auto component = openInstrument();
    QCOMPARE(component->openDevice(), QString());
    QCOMPARE(component->open().number, SerialError::None);
    QVERIFY(component->isOpen());
    QCOMPARE(component->openDevice(), QStringLiteral("COM%1").arg(port));
    component->setModemLines(false, false); // a pseudo-terminal has none; nothing may break

    QByteArray arrived;
    connect(component.get(), &SerialComponent::readyRead, this, [&] { arrived += component->read().toByteArray(); });
    // The answer comes only after the query went out: the write really reached the instrument.
    QCOMPARE(component->write("I?\r").number, SerialError::None);
    QTRY_VERIFY_WITH_TIMEOUT(arrived.contains(kIdentity), kArrival);
    component->close();
    QVERIFY(!component->isOpen());
    QCOMPARE(component->openDevice(), QString());
}

void TestWinSerialComponent::readTakesAllThatWaitsAndStaysValid()
{
    if (portFrom("MONITOR_TEST_INSTRUMENT_PORT") == 0)
        QSKIP("MONITOR_TEST_INSTRUMENT_PORT is not set (scripts/check-windows sets it)");
    auto component = openInstrument();
    QCOMPARE(component->open().number, SerialError::None);
    QCOMPARE(component->write("I?\r").number, SerialError::None);
    QTRY_COMPARE_WITH_TIMEOUT(component->bytesAvailable(), kIdentity.size(), kArrival);

    // A line handler writes and may close the port while the link still walks what it read.
    const QByteArrayView held = component->read();
    QCOMPARE(component->bytesAvailable(), 0);
    // A line the instrument ignores: no answer arrives later for the next opener to find.
    component->write("\r");
    component->close();
    QCOMPARE(held, kIdentity);
    QCOMPARE(component->bytesAvailable(), 0);
    QVERIFY(component->read().isEmpty());
}

void TestWinSerialComponent::lineFormatIsApplied_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<bool>("twoStopBits");

    QTest::newRow("the instrument's format") << 19200 << false;
    QTest::newRow("two stop bits") << 4800 << true;
}

void TestWinSerialComponent::lineFormatIsApplied()
{
    QFETCH(int, baudRate);
    QFETCH(bool, twoStopBits);
    if (portFrom("MONITOR_TEST_INSTRUMENT_PORT") == 0)
        QSKIP("MONITOR_TEST_INSTRUMENT_PORT is not set (scripts/check-windows sets it)");
    LineFormat format;
    format.baudRate = baudRate;
    format.stopBits = twoStopBits ? LineFormat::StopBits::Two : LineFormat::StopBits::One;

    // Before the open, kept; on the open port, applied at once. The line still carries the
    // conversation either way.
    auto component = openInstrument();
    QCOMPARE(component->setLineFormat(format).number, SerialError::None);
    QCOMPARE(component->open().number, SerialError::None);
    format.baudRate = 9600;
    QCOMPARE(component->setLineFormat(format).number, SerialError::None);
    QCOMPARE(component->write("I?\r").number, SerialError::None);
    QTRY_COMPARE_WITH_TIMEOUT(component->bytesAvailable(), kIdentity.size(), kArrival);
}

void TestWinSerialComponent::missingPortIsInvalid()
{
    const int port = portFrom("MONITOR_TEST_MISSING_PORT");
    if (port == 0)
        QSKIP("MONITOR_TEST_MISSING_PORT is not set (scripts/check-windows sets it)");
    WinSerialComponent component;
    QCOMPARE(component.setPortNumber(port).number, SerialError::None);
    const SerialError error = component.open();
    QCOMPARE(error.number, SerialError::InvalidPortNumber);
    QVERIFY2(error.detail.startsWith(QStringLiteral("COM%1").arg(port)), qPrintable(error.detail));
    QVERIFY(!component.isOpen());
}

void TestWinSerialComponent::portNumberBelowOneIsRefused()
{
    WinSerialComponent component;
    QCOMPARE(component.setPortNumber(0).number, SerialError::InvalidPortNumber);
    QCOMPARE(component.setPortNumber(-3).number, SerialError::InvalidPortNumber);
    QCOMPARE(component.portNumber(), 1);
}

void TestWinSerialComponent::secondOpenerGetsAlreadyOpen()
{
    if (portFrom("MONITOR_TEST_INSTRUMENT_PORT") == 0)
        QSKIP("MONITOR_TEST_INSTRUMENT_PORT is not set (scripts/check-windows sets it)");
    auto first = openInstrument();
    QCOMPARE(first->open().number, SerialError::None);
    QCOMPARE(first->open().number, SerialError::PortAlreadyOpen);

    // Windows refuses the second open itself; the first keeps the port and it still works.
    auto second = openInstrument();
    const SerialError error = second->open();
    if (error.number == SerialError::None && runsUnderWine())
        QSKIP("Wine lets a second opener of a COM port in; Windows refuses it");
    QCOMPARE(error.number, SerialError::PortAlreadyOpen);
    QVERIFY(!second->isOpen());
    QCOMPARE(first->write("I?\r").number, SerialError::None);
    QTRY_COMPARE_WITH_TIMEOUT(first->bytesAvailable(), kIdentity.size(), kArrival);

    first->close();
    QCOMPARE(second->open().number, SerialError::None);
}

void TestWinSerialComponent::outputOnAClosedPortIsRefused()
{
    WinSerialComponent component;
    QCOMPARE(component.write("I?\r").number, SerialError::PortNotOpen);
    component.close(); // closing a closed port is harmless
    QVERIFY(component.read().isEmpty());
    QCOMPARE(component.bytesAvailable(), 0);
}

void TestWinSerialComponent::outputToADeviceThatNeverReadsIsBounded()
{
    const int port = portFrom("MONITOR_TEST_NEVER_READING_PORT");
    if (port == 0)
        QSKIP("MONITOR_TEST_NEVER_READING_PORT is not set (scripts/check-windows sets it)");
    WinSerialComponent component;
    component.setPortNumber(port);
    QCOMPARE(component.open().number, SerialError::None);
    const QByteArray command(1000, 'x');
    SerialError refusal;
    for (int n = 0; n < 1000 && !refusal; ++n) {
        refusal = component.write(command);
        QCoreApplication::processEvents(); // lets finished writes hand over what waits
    }

    QCOMPARE(refusal.number, SerialError::DeviceNotReading);
    QVERIFY2(refusal.detail.contains(QStringLiteral("does not read")), qPrintable(refusal.detail));
    QVERIFY(component.isOpen());
    for (int n = 0; n < 100; ++n)
        QCOMPARE(component.write(command).number, SerialError::DeviceNotReading);
    // Closing gives up what waits, without waiting for a device that will never take it.
    component.close();
    QVERIFY(!component.isOpen());
}

QTEST_GUILESS_MAIN(TestWinSerialComponent)
#include "tst_win_serial_component.moc"
