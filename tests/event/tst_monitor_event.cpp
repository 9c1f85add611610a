// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "event/monitor_event.h"

#include <QSet>
#include <QTest>

namespace {

// An event of every kind, with a detail where the kind takes one.
QList<MonitorEvent> oneOfEveryKind()
{
    // Assumes the kinds are numbered 0 to kCount-1 without gaps; events have channel 0.
    QList<MonitorEvent> events;
    for (int n = 0; n < EventKinds::kCount; ++n) {
        MonitorEvent event{EventKind(n), 0, {}};
        // The detail holds spaces, a comma and quotes, so text and fromText must carry all of them
        // through unchanged.
        if (EventKinds::detail(event.kind) == EventDetail::Text)
            event.detail = QStringLiteral("with, some \"detail\"");
        events.append(event);
    }
    return events;
}

} // namespace

// The one table of event kinds: what the record keeps (and reads back years later) and what each
// kind does to the trend's lines.
class TestMonitorEvent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyKindHasItsOwnTextAndATrendRule();
    void everyKindReadsBackFromItsText();
    void textsAreTheRecordsOwn_data();
    void textsAreTheRecordsOwn();
    void textsOfNoKindAreNotEvents_data();
    void textsOfNoKindAreNotEvents();
};

void TestMonitorEvent::everyKindHasItsOwnTextAndATrendRule()
{
    // Each kind's text must be non-empty and not already in the set; the final count also proves
    // that the loop covered kCount kinds.
    QSet<QString> texts;
    for (const MonitorEvent &event : oneOfEveryKind()) {
        const QString words = EventKinds::text(event.kind);
        QVERIFY2(!words.isEmpty(), qPrintable(QStringLiteral("kind %1 has no text").arg(int(event.kind))));
        QVERIFY2(!texts.contains(words), qPrintable(words));
        texts.insert(words);
        // Any rule other than the three named values fails here, naming the kind's text.
        const LineBreak rule = event.lineBreak();
        QVERIFY2(rule == LineBreak::None || rule == LineBreak::Channel || rule == LineBreak::AllChannels,
                 qPrintable(words));
    }
    QCOMPARE(texts.size(), EventKinds::kCount);
}

void TestMonitorEvent::everyKindReadsBackFromItsText()
{
    // One kind's words followed by a detail must never read as another kind.
    for (MonitorEvent event : oneOfEveryKind()) {
        // Set to 3 and passed to fromText because the text leaves the channel out; fromText takes
        // it from its argument, so the equality check covers the channel too.
        event.channel = 3;
        const std::optional<MonitorEvent> read = MonitorEvent::fromText(event.text(), 3);
        QVERIFY2(read, qPrintable(event.text()));
        // On failure the message shows both the text written and the kind it was read back as.
        QVERIFY2(*read == event, qPrintable(event.text() + QLatin1String(" read as ") + read->text()));
    }
}

void TestMonitorEvent::textsAreTheRecordsOwn_data()
{
    // Each row pairs an event built through the public factories with the exact text it must give
    // and read back from.
    QTest::addColumn<MonitorEvent>("event");
    QTest::addColumn<QString>("text");

    using Kind = EventKind;
    QTest::newRow("started") << MonitorEvent::of(Kind::Started) << "started";
    QTest::newRow("stopped") << MonitorEvent::of(Kind::Stopped) << "stopped";
    QTest::newRow("found with the name") << MonitorEvent::found(QStringLiteral("KVD7351")) << "found KVD7351";
    QTest::newRow("no response") << MonitorEvent::of(Kind::NoResponse) << "no response";
    // A numeric detail is written after the kind's words: portError(8002) gives "port error 8002".
    QTest::newRow("port error with its number") << MonitorEvent::portError(8002) << "port error 8002";
    QTest::newRow("port lost") << MonitorEvent::of(Kind::PortLost) << "port lost";
    // The channel does not appear in the text: a reset on channel 2 is just "reset".
    QTest::newRow("reset") << MonitorEvent::ofChannel(Kind::Reset, 2) << "reset";
    QTest::newRow("stale") << MonitorEvent::ofChannel(Kind::Stale, 3) << "stale";
    QTest::newRow("fresh") << MonitorEvent::ofChannel(Kind::Fresh, 3) << "fresh";
    QTest::newRow("settings saved") << MonitorEvent::of(Kind::SettingsSaved) << "settings saved";
    // recordResumed(12, 3) puts both counts into one sentence of text.
    QTest::newRow("record resumed with what was lost") << MonitorEvent::recordResumed(12, 3)
                                                       << "record resumed 12 readings and 3 events lost";
    QTest::newRow("alarm high") << MonitorEvent::ofChannel(Kind::AlarmHigh, 1) << "alarm high";
    QTest::newRow("alarm low") << MonitorEvent::ofChannel(Kind::AlarmLow, 1) << "alarm low";
    QTest::newRow("alarm acknowledged") << MonitorEvent::ofChannel(Kind::AlarmAcknowledged, 1) << "alarm acknowledged";
    QTest::newRow("alarm cleared") << MonitorEvent::ofChannel(Kind::AlarmCleared, 1) << "alarm cleared";
    QTest::newRow("alarm no data") << MonitorEvent::ofChannel(Kind::AlarmNoData, 1) << "alarm no data";
}

void TestMonitorEvent::textsAreTheRecordsOwn()
{
    QFETCH(MonitorEvent, event);
    QFETCH(QString, text);

    QCOMPARE(event.text(), text);
    // Given the event's own channel, so that the read-back event can compare equal to the one
    // built.
    const std::optional<MonitorEvent> read = MonitorEvent::fromText(text, event.channel);
    QVERIFY(read);
    QCOMPARE(read->text(), text);
    QVERIFY(*read == event);
}

void TestMonitorEvent::textsOfNoKindAreNotEvents_data()
{
    QTest::addColumn<QString>("text");

    // Matching is exact: extra characters, a trailing space, a missing or empty detail, a change
    // of case and unknown words must all be rejected.
    QTest::newRow("empty") << "";
    QTest::newRow("words of a kind, then more") << "port lostx";
    QTest::newRow("words of a kind, then a space") << "stale ";
    QTest::newRow("a kind's words without the detail it takes") << "port error";
    QTest::newRow("a kind's words and an empty detail") << "port error ";
    QTest::newRow("case differs") << "Started";
    QTest::newRow("a kind of a newer program") << "calibrated";
}

void TestMonitorEvent::textsOfNoKindAreNotEvents()
{
    QFETCH(QString, text);
    // fromText is called here without a channel argument.
    QVERIFY(!MonitorEvent::fromText(text));
}

QTEST_GUILESS_MAIN(TestMonitorEvent)
#include "tst_monitor_event.moc"
