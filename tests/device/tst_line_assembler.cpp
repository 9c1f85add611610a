// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/line_assembler.h"

#include <QTest>

// What came out of the assembler, in order: "line:<text>" or "overlong".
using Events = QList<QByteArray>;

// Feeds each row's runs of characters to one LineAssembler, records its callbacks in order, and
// then checks what it still holds.
class TestLineAssembler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framing_data();
    void framing();
};

// Columns: the runs of characters, the events expected in order, and what is left pending after
// the last run.
void TestLineAssembler::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("feeds"); // each entry is one run of received characters
    QTest::addColumn<Events>("events");
    QTest::addColumn<QByteArray>("pending");

    // longest is exactly the limit and tooLong one past it; the 40000-character row passes only if
    // the limit is at least 40000.
    const QByteArray longest(LineAssembler::kMaxLineLength, 'x');
    const QByteArray tooLong(LineAssembler::kMaxLineLength + 1, 'y');
    const QByteArray fortyThousand(40000, 'z');

    // The LF after the first CR and the CR after it make only empty lines, which never come out; C
    // has no CR yet, so it stays pending.
    QTest::newRow("CR ends the line, LF CR adds nothing, the rest stays pending")
        << QList<QByteArray>{"AB\r\n\rC"} << Events{"line:AB"} << QByteArray("C");
    // A line feed is dropped wherever it stands, so A\nB\r gives AB.
    QTest::newRow("LF alone never ends a line") << QList<QByteArray>{"A\nB\r"} << Events{"line:AB"} << QByteArray();
    QTest::newRow("CR LF ends once") << QList<QByteArray>{"A\r\nB\r\n"} << Events{"line:A", "line:B"} << QByteArray();
    QTest::newRow("LF CR ends once") << QList<QByteArray>{"A\n\rB\n\r"} << Events{"line:A", "line:B"} << QByteArray();
    QTest::newRow("empty lines never come out") << QList<QByteArray>{"\r\r\n\r\n\n\rX\r\r"} << Events{"line:X"}
                                                 << QByteArray();
    QTest::newRow("line split across feeds") << QList<QByteArray>{"C0", "1=1", "2.5", "V\r"} << Events{"line:C01=12.5V"}
                                              << QByteArray();
    // The CR of the second run ends I?, which is handed out before X starts the next line.
    QTest::newRow("a line ended from the buffer is handed out before what follows joins it")
        << QList<QByteArray>{"I?", "\rX"} << Events{"line:I?"} << QByteArray("X");
    QTest::newRow("characters one feed each") << QList<QByteArray>{"K", "V", "\r"} << Events{"line:KV"} << QByteArray();
    // A LF at the start of a run after a CR in the one before adds no line.
    QTest::newRow("CR LF split across feeds") << QList<QByteArray>{"A\r", "\nB\r"} << Events{"line:A", "line:B"}
                                               << QByteArray();
    QTest::newRow("several lines in one feed keep their order")
        << QList<QByteArray>{"one\rtwo\rthree\r"} << Events{"line:one", "line:two", "line:three"} << QByteArray();
    QTest::newRow("blanks are part of the line") << QList<QByteArray>{" a b \r"} << Events{"line: a b "} << QByteArray();
    QTest::newRow("a line of 40000 characters comes out whole")
        << QList<QByteArray>{fortyThousand, "\r"} << Events{"line:" + fortyThousand} << QByteArray();
    QTest::newRow("the longest line kept comes out whole")
        << QList<QByteArray>{longest + "\r"} << Events{"line:" + longest} << QByteArray();
    QTest::newRow("line feeds inside a line split across feeds are dropped")
        << QList<QByteArray>{"A\nB", "C\nD\r"} << Events{"line:ABCD"} << QByteArray();
    // Ten characters, two LFs, then the rest: the line counts only the limit's worth of
    // characters, so it comes out whole.
    QTest::newRow("line feeds do not count toward the longest line")
        << QList<QByteArray>{longest.left(10) + "\n\n" + longest.mid(10) + "\r"} << Events{"line:" + longest}
        << QByteArray();
    // Two runs of tooLong add up to twice the limit plus two characters, yet only one overlong
    // event comes, at the CR, and none of those characters come out.
    QTest::newRow("overlong line is reported once at its CR, the next line is normal")
        << QList<QByteArray>{tooLong, tooLong, "\rnext\r"} << Events{"overlong", "line:next"} << QByteArray();
    // After the overlong part, the CR LF ends it, ok is a normal line, and part stays pending.
    QTest::newRow("overlong line ending in the same feed as the next begins")
        << QList<QByteArray>{tooLong + "\r\nok\rpart"} << Events{"overlong", "line:ok"} << QByteArray("part");
    // Without a CR no event comes yet, and the overlong characters are not held as pending.
    QTest::newRow("overlong line keeps nothing pending") << QList<QByteArray>{tooLong} << Events{} << QByteArray();
}

void TestLineAssembler::framing()
{
    QFETCH(QList<QByteArray>, feeds);
    QFETCH(Events, events);
    QFETCH(QByteArray, pending);

    LineAssembler assembler;
    Events seen;
    for (const QByteArray &chars : std::as_const(feeds)) {
        // The line arrives as a view and is copied into the list, so the list holds its own text.
        assembler.feed(
            chars, [&](QByteArrayView line) { seen.append("line:" + line.toByteArray()); },
            [&] { seen.append("overlong"); });
    }

    QCOMPARE(seen, events);
    // What is pending is held for the next run of characters.
    QCOMPARE(assembler.pending().toByteArray(), pending);
}

QTEST_APPLESS_MAIN(TestLineAssembler)
#include "tst_line_assembler.moc"
