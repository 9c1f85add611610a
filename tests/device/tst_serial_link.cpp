// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/commands.h"
#include "device/serial_link.h"
#include "fake_serial_component.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

// Records what the link hands over, in order: "line:<text>", "overlong", "failed:<number>", and
// with `recordReads` "[" and "]" around the lines of each read.
class RecordingConsumer final : public LineConsumer
{
public:
    // Each entry is appended in arrival order and tests compare the whole list, so an extra,
    // missing or reordered entry fails a case.
    QList<QByteArray> events;
    // Empty by default; only the test of writing during delivery sets it, to call back into the
    // link while a read is being walked.
    std::function<void(QByteArrayView)> onLine; // runs inside handleLine, as a real consumer would
    // Off by default, so most expected lists hold only line, overlong and failure entries.
    bool recordReads = false;

    // The view is copied into the recorded entry before onLine runs, since a view need not stay
    // valid after the call.
    void handleLine(QByteArrayView line) override
    {
        events.append("line:" + line.toByteArray());
        if (onLine)
            onLine(line);
    }
    void handleOverlongLine() override { events.append("overlong"); }
    void readStarted() override
    {
        if (recordReads)
            events.append("[");
    }
    void readFinished() override
    {
        if (recordReads)
            events.append("]");
    }
    void handlePortFailure(const SerialError &error) override
    {
        // Only the number goes into events; the detail is kept in lastError for the tests that
        // check it.
        events.append("failed:" + QByteArray::number(error.number));
        lastError = error;
    }

    // Default-constructed until the first failure, and each failure overwrites it.
    SerialError lastError;
};

} // namespace

// init builds a fresh fake component, consumer and link for every case, so written bytes and open
// or close counts carry nothing over from an earlier case.
class TestSerialLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void usePortChecksTheNumberAndKeepsTheFormat();
    void openAndIdentifyOpensOnceAndQueriesEveryTime();
    void openAndIdentifyFollowsAPortNumberThatMoved();
    void openAndIdentifyReturnsTheOpenError();
    void sendCommandOnAClosedPortIsDroppedQuietly();
    void closeClosesAnOpenPortOnly();
    void writeTheDeviceRefusesIsReported();

    void receivedCharactersBecomeLines_data();
    void receivedCharactersBecomeLines();
    void linesOfOneReadComeBetweenItsStartAndFinish();
    void consumerMayWriteWhileLinesAreHandedOver();
    void portFailureReachesTheConsumer();
    void lineCutOffByAClosedPortDoesNotRunIntoTheNextOne_data();
    void lineCutOffByAClosedPortDoesNotRunIntoTheNextOne();

private:
    // Held through unique_ptr so that cleanup can destroy the three in a chosen order.
    std::unique_ptr<FakeSerialComponent> m_component;
    std::unique_ptr<RecordingConsumer> m_consumer;
    std::unique_ptr<SerialLink> m_link;
};

void TestSerialLink::init()
{
    m_component = std::make_unique<FakeSerialComponent>();
    m_consumer = std::make_unique<RecordingConsumer>();
    m_link = std::make_unique<SerialLink>(*m_component);
    // The consumer is attached before any test body injects characters, so every line the link
    // assembles has somewhere to go.
    m_link->setConsumer(m_consumer.get());
}

void TestSerialLink::cleanup()
{
    m_link.reset(); // refers to the other two
    m_consumer.reset();
    m_component.reset();
}

// usePort returns a SerialError that tests as false when there is no error, which is what
// QVERIFY(!...) relies on here and in the other tests.
void TestSerialLink::usePortChecksTheNumberAndKeepsTheFormat()
{
    LineFormat format;
    format.baudRate = 19200;
    QVERIFY(!m_link->usePort(3, format));
    QCOMPARE(m_component->portNumber(), 3);
    QCOMPARE(m_component->format, format);
    QVERIFY(!m_component->isOpen()); // choosing a port alone never opens it

    // The fake refuses port 9, and the refused number must leave the port the component already
    // had, 3, in place.
    m_component->refusedPorts = {9};
    QCOMPARE(m_link->usePort(9, LineFormat{}).number, SerialError::InvalidPortNumber);
    QCOMPARE(m_component->portNumber(), 3);
}

void TestSerialLink::openAndIdentifyOpensOnceAndQueriesEveryTime()
{
    // The first call opens the port and writes one identify query; both modem lines then read
    // false.
    QVERIFY(!m_link->openAndIdentify());
    QVERIFY(m_component->isOpen());
    QCOMPARE(m_component->dataTerminalReady, false);
    QCOMPARE(m_component->requestToSend, false);
    QCOMPARE(m_component->takeWritten(), QByteArray("I?\r"));

    // Every search tick runs it again on the open port: no second open, another query.
    QVERIFY(!m_link->openAndIdentify());
    QCOMPARE(m_component->openCount, 1);
    // takeWritten emptied the first query above, so this single "I?\r" is the second call's own.
    QCOMPARE(m_component->takeWritten(), QByteArray("I?\r"));
}

void TestSerialLink::openAndIdentifyFollowsAPortNumberThatMoved()
{
    // A link beside the settings file was re-pointed while the port was open on its old device:
    // the next query goes to the device the number names now.
    QVERIFY(!m_link->openAndIdentify());
    // moved makes the number name another device; "C01=4" has no CR, so it stays as an unfinished
    // line from the old device.
    m_component->moved = true;
    m_component->inject("C01=4");

    QVERIFY(!m_link->openAndIdentify());

    // One close and a second open show the link reopened instead of querying the stale port;
    // written keeps both queries because nothing took them in between.
    QCOMPARE(m_component->closeCount, 1);
    QCOMPARE(m_component->openCount, 2);
    QCOMPARE(m_component->written, QByteArray("I?\rI?\r"));
    // Half a line from the old device never runs into the first line of the new one.
    m_component->inject("KVD7351\r");
    // Had the fragment survived the reopen, this line would have arrived as "C01=4KVD7351".
    QCOMPARE(m_consumer->events, QList<QByteArray>{"line:KVD7351"});
}

void TestSerialLink::openAndIdentifyReturnsTheOpenError()
{
    // The fake's open fails with this error, and the link must pass number and detail through
    // unchanged.
    m_component->openError = {SerialError::PortAlreadyOpen, QStringLiteral("locked")};

    const SerialError error = m_link->openAndIdentify();

    QCOMPARE(error.number, SerialError::PortAlreadyOpen);
    QCOMPARE(error.detail, QStringLiteral("locked"));
    QVERIFY(!m_component->isOpen());
    // A failed open writes no query.
    QVERIFY(m_component->written.isEmpty());
}

void TestSerialLink::sendCommandOnAClosedPortIsDroppedQuietly()
{
    m_link->sendCommand(Commands::kSampleRequest);
    QVERIFY(m_component->written.isEmpty());
    // The consumer sees no failure event either: a closed port is not reported as a lost device.
    QVERIFY(m_consumer->events.isEmpty());

    QVERIFY(!m_link->openAndIdentify());
    m_component->takeWritten();
    m_link->sendCommand(Commands::channelReset(2));
    QCOMPARE(m_component->written, QByteArray("C02=0\r"));
}

void TestSerialLink::closeClosesAnOpenPortOnly()
{
    // Closing a link that never opened must not reach the component's close.
    m_link->close();
    QCOMPARE(m_component->closeCount, 0);

    QVERIFY(!m_link->openAndIdentify());
    m_link->close();
    QVERIFY(!m_link->isOpen());
    QCOMPARE(m_component->closeCount, 1);
}

void TestSerialLink::writeTheDeviceRefusesIsReported()
{
    QVERIFY(!m_link->openAndIdentify());
    m_component->takeWritten();
    // The fake refuses the writes that follow with this error; the detail is only carried along.
    m_component->writeError = {SerialError::DeviceNotReading, QStringLiteral("64 KiB wait")};

    QCOMPARE(m_link->sendCommand(Commands::kSampleRequest).number, SerialError::DeviceNotReading);
    // On the already open port openAndIdentify only writes the query, so it returns the same
    // refusal instead of reopening.
    QCOMPARE(m_link->openAndIdentify().number, SerialError::DeviceNotReading);
    // A refused write adds nothing to written.
    QVERIFY(m_component->written.isEmpty());
    QVERIFY(m_component->isOpen()); // a device that does not read is still there
}

void TestSerialLink::receivedCharactersBecomeLines_data()
{
    QTest::addColumn<QList<QByteArray>>("notifications"); // characters arriving with each one
    QTest::addColumn<QList<QByteArray>>("events");

    QTest::newRow("K, V, CR in three notifications give one line")
        << QList<QByteArray>{"K", "V", "\r"} << QList<QByteArray>{"line:KV"};
    QTest::newRow("two lines in one notification, in order")
        << QList<QByteArray>{"C01=1\rC02=2\r"} << QList<QByteArray>{"line:C01=1", "line:C02=2"};
    // An empty string is a notification with nothing to read; it must neither end the line nor add
    // to it.
    QTest::newRow("an empty read adds no blank to the line")
        << QList<QByteArray>{"A", "", "B\r"} << QList<QByteArray>{"line:AB"};
    QTest::newRow("empty read before anything arrived")
        << QList<QByteArray>{"", "KVD7351\r"} << QList<QByteArray>{"line:KVD7351"};
    // One byte over kMaxLineLength with no CR: overlong is reported once, the CR ending that long
    // line yields no empty line, and "ok" is the next line handed over.
    QTest::newRow("overlong line is reported, the next one handed over")
        << QList<QByteArray>{QByteArray(LineAssembler::kMaxLineLength + 1, 'x'), "\rok\r"}
        << QList<QByteArray>{"overlong", "line:ok"};
}

void TestSerialLink::receivedCharactersBecomeLines()
{
    QFETCH(QList<QByteArray>, notifications);
    QFETCH(QList<QByteArray>, events);

    QVERIFY(!m_link->openAndIdentify());
    // Each element is injected on its own, one notification per element.
    for (const QByteArray &chars : std::as_const(notifications))
        m_component->inject(chars);

    QCOMPARE(m_consumer->events, events);
    // Zero shows the link read everything each notification offered, leaving nothing waiting in
    // the component.
    QCOMPARE(m_component->bytesAvailable(), 0);
}

void TestSerialLink::linesOfOneReadComeBetweenItsStartAndFinish()
{
    m_consumer->recordReads = true;
    QVERIFY(!m_link->openAndIdentify());

    // The first read holds two whole lines and the start "C0" of a third; that line completes only
    // in the second read, so it falls inside the second bracket pair.
    m_component->inject("C01=1\rC02=2\rC0");
    m_component->inject("3=3\r");

    // The consumer may stamp the lines of one read with one moment: they arrived together.
    QCOMPARE(m_consumer->events, (QList<QByteArray>{"[", "line:C01=1", "line:C02=2", "]", "[", "line:C03=3", "]"}));
}

void TestSerialLink::consumerMayWriteWhileLinesAreHandedOver()
{
    // The identity line makes the consumer send a sample request at once; the line after it in
    // the same notification must still arrive unchanged.
    m_consumer->onLine = [this](QByteArrayView line) {
        if (line == "KVD7351")
            m_link->sendCommand(Commands::kSampleRequest);
    };
    QVERIFY(!m_link->openAndIdentify());
    m_component->takeWritten();

    // Both lines come in one notification, so the write happens while the link is still walking
    // this read's data.
    m_component->inject("KVD7351\rC01=1.5\r");

    QCOMPARE(m_consumer->events, (QList<QByteArray>{"line:KVD7351", "line:C01=1.5"}));
    // Only the sample request is here because takeWritten removed the identify query.
    QCOMPARE(m_component->written, QByteArray("RKA\r"));
}

void TestSerialLink::portFailureReachesTheConsumer()
{
    QVERIFY(!m_link->openAndIdentify());
    // "partial" has no CR, so it is still an unfinished line when the port fails.
    m_component->inject("partial");

    m_component->fail(SerialError::ReadFailed, QStringLiteral("/dev/ttyUSB0: hung up"));

    // The failure is the only event: the unfinished "partial" is never handed over as a line.
    QCOMPARE(m_consumer->events, QList<QByteArray>{"failed:8020"});
    QCOMPARE(m_consumer->lastError.detail, QStringLiteral("/dev/ttyUSB0: hung up"));
    QVERIFY(!m_link->isOpen());
}

void TestSerialLink::lineCutOffByAClosedPortDoesNotRunIntoTheNextOne_data()
{
    QTest::addColumn<bool>("deviceLost"); // else the monitor closed the port itself (a save)
    QTest::addColumn<QByteArray>("cutOff");

    QTest::newRow("device lost in the middle of a value") << true << QByteArray("C01=9");
    QTest::newRow("port closed by a save in the middle of a value") << false << QByteArray("C01=9");
    // This row cuts off a line already past kMaxLineLength, so no overlong handling may carry over
    // into the new session either.
    QTest::newRow("device lost in the middle of a line too long to keep")
        << true << QByteArray(LineAssembler::kMaxLineLength + 1, '7');
}

void TestSerialLink::lineCutOffByAClosedPortDoesNotRunIntoTheNextOne()
{
    QFETCH(bool, deviceLost);
    QFETCH(QByteArray, cutOff);
    QVERIFY(!m_link->openAndIdentify());
    m_component->inject(cutOff);
    if (deviceLost)
        m_component->fail(SerialError::ReadFailed);
    else
        m_link->close();
    // Events caused by the failure or close are dropped, so the comparison covers only what
    // follows the reopen.
    m_consumer->events.clear();

    // The port reopens after either kind of close, and the first lines of the new session must
    // arrive whole.
    QVERIFY(!m_link->openAndIdentify());
    m_component->inject("KVD7351\rC02=1\r");

    QCOMPARE(m_consumer->events, (QList<QByteArray>{"line:KVD7351", "line:C02=1"}));
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_serial_link.moc"
