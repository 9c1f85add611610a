// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "app/panels/alarms_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using Field = AlarmSettings::Field;
using namespace std::chrono_literals;

namespace {

// Builds one text per channel, the stem followed by the channel number ("Bath" gives "Bath1",
// "Bath2" and so on). Slot n-1 holds channel n, because the array is zero-based and channels count
// from 1.
AlarmsDialog::Texts numbered(const QString &stem)
{
    AlarmsDialog::Texts texts;
    for (int n = 1; n <= Channels::kCount; ++n)
        texts[std::size_t(n - 1)] = stem + QString::number(n);
    return texts;
}

} // namespace

// The alarms dialog: what it takes, and what it refuses in place with the reason.
class TestAlarmsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheLimitsAndTakesTheEdits();
    void refusesBadRowsInPlace_data();
    void refusesBadRowsInPlace();
    void soundComesAfterTheRowsByKeyboard();
};

void TestAlarmsDialog::showsTheLimitsAndTakesTheEdits()
{
    AlarmSettings::ChannelLimits limits{};
    limits[0].high = 40;
    limits[0].deadband = 0.5;
    limits[0].delay = 10s;
    // Only channel 1 gets limits. The sound flag starts false, and that is checked at the end of
    // this block.
    AlarmsDialog dialog(limits, false, numbered(QStringLiteral("Bath")), numbered(QStringLiteral("4")));
    QCOMPARE(dialog.field(1, Field::High)->text(), QStringLiteral("40"));
    QCOMPARE(dialog.field(1, Field::Low)->text(), QString());
    QCOMPARE(dialog.field(1, Field::Delay)->text(), QStringLiteral("10"));
    // A field's accessible name joins the channel number with that channel's text from the third
    // argument. That is why channel 3 reads "Bath3".
    QCOMPARE(dialog.field(3, Field::High)->accessibleName(), QStringLiteral("Channel 3 (Bath3) high limit"));
    QVERIFY(!dialog.soundBox()->isChecked());

    dialog.field(2, Field::Low)->setText(QStringLiteral("-1.5"));
    dialog.latchedBox(2)->setChecked(true);
    // The expectation at the end of the test ties index 1 of the priority box to
    // AlarmPriority::Warning.
    dialog.priorityBox(2)->setCurrentIndex(1);
    // Clearing channel 1's only limit leaves that channel with no limit set, as the isSet check
    // below shows.
    dialog.field(1, Field::High)->clear();
    dialog.soundBox()->setChecked(true);
    // field() and latchedBox() take channel numbers from 1, but limits() is indexed from 0. So
    // limits()[1] holds what was typed for channel 2.
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.sound());
    QVERIFY(!dialog.limits()[0].isSet());
    QCOMPARE(dialog.limits()[1].low, -1.5);
    QVERIFY(dialog.limits()[1].latched);
    QCOMPARE(dialog.limits()[1].priority, AlarmPriority::Warning);
}

void TestAlarmsDialog::refusesBadRowsInPlace_data()
{
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("deadband");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<int>("refusedField");
    QTest::addColumn<QString>("reason");

    // Each row is typed into channel 4. refusedField is the field expected to take the focus and
    // carry the reason. Here low equals high, so the field refused is Low.
    QTest::newRow("low not below high") << "40" << "40" << "" << "" << int(Field::Low)
                                        << "the low limit must be below the high limit";
    QTest::newRow("negative deadband") << "" << "40" << "-0.5" << "" << int(Field::Deadband)
                                       << "the deadband must not be negative";
    QTest::newRow("negative delay") << "" << "40" << "" << "-1" << int(Field::Delay)
                                    << "the delay must not be negative";
    // The band between the limits is 12 - 10 = 2, and the reason names that width. A deadband of 3
    // is wider than it, so the row is refused on Deadband.
    QTest::newRow("deadband wider than the band")
        << "10" << "12" << "3" << "" << int(Field::Deadband)
        << "the deadband is wider than the band between the limits (2)";
    // Only '.' counts as a decimal point. "39,5" is refused as no number rather than read another
    // way.
    QTest::newRow("a decimal comma") << "" << "39,5" << "" << "" << int(Field::High)
                                     << "\u201c39,5\u201d is no number (write it with a '.' as the decimal point)";
}

void TestAlarmsDialog::refusesBadRowsInPlace()
{
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(QString, deadband);
    QFETCH(QString, delay);
    QFETCH(int, refusedField);
    QFETCH(QString, reason);

    AlarmSettings::ChannelLimits limits{};
    // Channel 4 starts with a high limit of 50. After a refused accept, that 50 must still be
    // there, which shows nothing was taken from the dialog.
    limits[3].high = 50;
    AlarmsDialog dialog(limits, false, numbered(QStringLiteral("L")), numbered(QString()));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.field(4, Field::Low)->setText(low);
    dialog.field(4, Field::High)->setText(high);
    dialog.field(4, Field::Deadband)->setText(deadband);
    dialog.field(4, Field::Delay)->setText(delay);
    // The sound box is checked before the refused accept. The check that sound() stays false shows
    // a refusal keeps back everything, not only the bad row.
    dialog.soundBox()->setChecked(true);
    dialog.accept();

    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.limits()[3].high, 50.0); // nothing taken
    QVERIFY(!dialog.sound());
    QVERIFY(dialog.refusal(4)->isVisible());
    QCOMPARE(dialog.refusal(4)->text(), reason);
    QLineEdit *refused = dialog.field(4, Field(refusedField));
    QCOMPARE(refused->accessibleDescription(), reason);
    // The focus jumps to the refused field, and its accessible description holds the same reason
    // as the visible label. A screen reader then speaks the reason where the user lands.
    QCOMPARE(QApplication::focusWidget(), refused);
    // Only the bad row shows a refusal. Channel 1's stays hidden.
    QVERIFY(!dialog.refusal(1)->isVisible());

    // Mended, the row is taken.
    dialog.field(4, Field::Low)->clear();
    dialog.field(4, Field::High)->setText(QStringLiteral("40"));
    dialog.field(4, Field::Deadband)->setText(QStringLiteral("0.5"));
    // The delay field is in seconds. "10" is taken as 10000 milliseconds, as the last comparison
    // shows.
    dialog.field(4, Field::Delay)->setText(QStringLiteral("10"));
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.limits()[3].high, 40.0);
    QCOMPARE(dialog.limits()[3].delay, std::chrono::milliseconds(10000));
}

void TestAlarmsDialog::soundComesAfterTheRowsByKeyboard()
{
    AlarmsDialog dialog(AlarmSettings::ChannelLimits{}, false, numbered(QStringLiteral("Bath")),
                        numbered(QStringLiteral("4")));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The focus starts on the last row's priority box. One Tab must reach the sound box, and a
    // second Tab must reach the OK button of the dialog's button box.
    QComboBox *lastRow = dialog.priorityBox(Channels::kCount);
    lastRow->setFocus();
    QTest::keyClick(lastRow, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog.soundBox());
    QTest::keyClick(dialog.soundBox(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(),
             dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok));
}

QTEST_MAIN(TestAlarmsDialog)
#include "tst_alarms_dialog.moc"
