// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "app/panels/ports_table_model.h"

#include <QFont>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

namespace {

// A port known by a com<N> entry that leads nowhere: its row key is the entry, whatever the
// machine has.
PortEntry port(const QString &name, const QString &description = {})
{
    // The entries lead to paths that don't exist, so the rows depend only on these strings and not
    // on the machine's devices.
    PortEntry entry;
    entry.entryPath = QStringLiteral("/nowhere/") + name;
    entry.entryTarget = QStringLiteral("/dev/") + name;
    entry.description = description;
    return entry;
}

QList<PortEntry> ports(const QStringList &names)
{
    QList<PortEntry> list;
    for (const QString &name : names)
        list.append(port(name));
    return list;
}

QStringList shown(const PortsTableModel &model)
{
    QStringList devices;
    for (int row = 0; row < model.rowCount(); ++row)
        devices.append(model.index(row, PortsTableModel::DeviceColumn).data().toString().mid(int(qstrlen("missing: /dev/"))));
    return devices;
}

} // namespace

// The list of the ports dialog across refreshes: the row the user is on stays with its port.
class TestPortsTableModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectionStaysWithItsPort_data();
    void selectionStaysWithItsPort();
    void unchangedListSaysNothingAndChangedPortOnlyItsRow();
    void foundPortStandsOut();
};

void TestPortsTableModel::selectionStaysWithItsPort_data()
{
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("reshaped");
    // Each row starts from usb0, usb1, usb2 with usb1 selected; selectedRow is where usb1 should
    // be afterwards.
    QTest::addColumn<int>("selectedRow"); // -1: the chosen port is gone

    // One port inserted above moves usb1 from row 1 to row 2.
    QTest::newRow("a port plugged in above") << QStringList{"usb9", "usb0", "usb1", "usb2"} << true << 2;
    QTest::newRow("a port unplugged above") << QStringList{"usb1", "usb2"} << true << 0;
    QTest::newRow("the ports in another order") << QStringList{"usb2", "usb1", "usb0"} << true << 1;
    // With usb1 gone the selection is empty, not moved onto a neighbour.
    QTest::newRow("the chosen port unplugged") << QStringList{"usb0", "usb2"} << true << -1;
    // The same list does not reshape the model, so setPorts returns false and the selection stays
    // on row 1.
    QTest::newRow("the same ports") << QStringList{"usb0", "usb1", "usb2"} << false << 1;
}

void TestPortsTableModel::selectionStaysWithItsPort()
{
    QFETCH(QStringList, after);
    QFETCH(bool, reshaped);
    QFETCH(int, selectedRow);

    // The search column is not part of these checks, so every cell gets an empty search result.
    PortsTableModel model([](const PortEntry &, const QString &) { return PortsTableModel::SearchCell{}; });
    // The first fill of an empty model reshapes it, so setPorts returns true.
    QVERIFY(model.setPorts(ports({"usb0", "usb1", "usb2"})));
    QItemSelectionModel selection(&model);
    // Row 1 is usb1; both the current index and the row selection are set, and both must follow
    // it.
    selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    // setPorts tells whether rows were added, removed or moved; the selection follows its port by
    // the row key.
    QCOMPARE(model.setPorts(ports(after)), reshaped);

    QCOMPARE(shown(model), after);
    const QModelIndexList selected = selection.selectedRows();
    if (selectedRow < 0) {
        QVERIFY(selected.isEmpty());
        return;
    }
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.constFirst().row(), selectedRow);
    QCOMPARE(selection.currentIndex().row(), selectedRow);
}

void TestPortsTableModel::unchangedListSaysNothingAndChangedPortOnlyItsRow()
{
    PortsTableModel model([](const PortEntry &, const QString &) { return PortsTableModel::SearchCell{}; });
    model.setPorts(ports({"usb0", "usb1", "usb2"}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Setting the same list again emits no dataChanged at all.
    model.setPorts(ports({"usb0", "usb1", "usb2"}));
    QCOMPARE(changed.count(), 0);

    QList<PortEntry> renamed = ports({"usb0", "usb1", "usb2"});
    renamed[1].description = QStringLiteral("FT232R USB UART");
    // Changing only a description reshapes nothing, so setPorts returns false.
    QVERIFY(!model.setPorts(renamed));
    QCOMPARE(changed.count(), 1);
    // The single dataChanged covers row 1 alone, from its top-left to its bottom-right index.
    QCOMPARE(changed.constFirst().at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.constFirst().at(1).toModelIndex().row(), 1);
    QCOMPARE(model.index(1, PortsTableModel::DescriptionColumn).data().toString(), QStringLiteral("FT232R USB UART"));
    // The change is reported in place, without a model reset.
    QCOMPARE(reset.count(), 0);
}

void TestPortsTableModel::foundPortStandsOut()
{
    QString foundKey;
    // The lambda holds foundKey by reference, so changing it later changes what the model's search
    // cells report.
    PortsTableModel model([&foundKey](const PortEntry &, const QString &key) {
        return key == foundKey ? PortsTableModel::SearchCell{QStringLiteral("found"), {}, true}
                               : PortsTableModel::SearchCell{QStringLiteral("no answer"), {}, false};
    });
    model.setPorts(ports({"usb0", "usb1"}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    foundKey = model.key(1);
    // searchChanged re-reads the search cell for that key's row only.
    model.searchChanged(foundKey);

    // One dataChanged, for row 1 alone.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.constFirst().at(0).toModelIndex().row(), 1);
    QCOMPARE(model.index(1, PortsTableModel::SearchColumn).data().toString(), QStringLiteral("found"));
    // The found row gets a bold device cell and a background on its number cell.
    QVERIFY(model.index(1, PortsTableModel::DeviceColumn).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(model.index(1, PortsTableModel::NumberColumn).data(Qt::BackgroundRole).isValid());
    QCOMPARE(model.index(0, PortsTableModel::SearchColumn).data().toString(), QStringLiteral("no answer"));
    // The other row has no font data at all, so it keeps the view's default font.
    QVERIFY(!model.index(0, PortsTableModel::DeviceColumn).data(Qt::FontRole).isValid());
}

QTEST_MAIN(TestPortsTableModel)
#include "tst_ports_table_model.moc"
