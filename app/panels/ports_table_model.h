// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "device/port_entry.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The ports as the ports dialog lists them, one row per device. The list refreshes every second
// while the dialog is open; rows that stay are changed in place and rows that come, go or move
// are inserted, removed and moved as such, so that the view keeps the user's place in it. What
// the search column says comes from whoever runs the search.
class PortsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NumberColumn, DeviceColumn, StableNameColumn, DescriptionColumn, ManufacturerColumn,
                  SerialNumberColumn, UsbIdColumn, UseColumn, SearchColumn, ColumnCount };

    // What the search column shows for a port; the row of a port found stands out.
    struct SearchCell
    {
        QString text;
        QString toolTip; // empty: the text
        bool found = false;
    };
    using SearchCellSource = std::function<SearchCell(const PortEntry &entry, const QString &key)>;

    explicit PortsTableModel(SearchCellSource searchCell, QObject *parent = nullptr);

    // What follows a port from one refresh to the next: its device, or the entry that leads
    // nowhere.
    static QString rowKey(const PortEntry &entry);

    // Shows `ports` in their order. True when rows came, went or moved.
    bool setPorts(const QList<PortEntry> &ports);
    // The search column has something new to say: for every row, or for the row of `key`.
    void searchChanged();
    void searchChanged(const QString &key);

    const QList<PortEntry> &ports() const { return m_ports; }
    const PortEntry &entry(int row) const { return m_ports.at(row); }
    const QString &key(int row) const { return m_keys.at(row); }
    // The row of `key`; -1 when no row has it.
    int rowOf(const QString &key) const { return int(m_keys.indexOf(key)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rowChanged(int row);
    QString text(const PortEntry &entry, int column, const SearchCell &search) const;
    QString toolTip(const PortEntry &entry, int column, const SearchCell &search) const;

    SearchCellSource m_searchCell;
    QList<PortEntry> m_ports;
    QStringList m_keys; // by row
};
