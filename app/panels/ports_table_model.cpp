// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "ports_table_model.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>

namespace {

// Background of every cell in a found port's row; the foreground role pairs it with black text so
// the row stays legible.
const QColor kFoundBackground{192, 255, 192};

QString hexId(std::optional<quint16> id)
{
    // Four lowercase hex digits, zero-padded: a vendor id of 0x403 reads "0403", and a missing id
    // reads "-".
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QStringLiteral("-");
}

QString useText(PortEntry::Use use)
{
    // The switch covers the three uses; any other value falls through to an empty text.
    switch (use) {
    case PortEntry::Use::Free:
        return QStringLiteral("no");
    case PortEntry::Use::ThisCopy:
        return QStringLiteral("by this monitor");
    case PortEntry::Use::OtherProgram:
        return QStringLiteral("by another program");
    }
    return {};
}

} // namespace

PortsTableModel::PortsTableModel(SearchCellSource searchCell, QObject *parent)
    : QAbstractTableModel(parent)
    , m_searchCell(std::move(searchCell))
{
}

// Two entries that reach the same device give the same key, so they share one row; an entry whose
// device is empty, or whose canonical form comes back empty, is keyed by its own entry path
// instead.
QString PortsTableModel::rowKey(const PortEntry &entry)
{
    // One row per device; a link that leads nowhere is a row of its own.
    const QString device = entry.device.isEmpty() ? QString() : PortSystem::canonicalDevice(entry.device);
    return device.isEmpty() ? entry.entryPath : device;
}

bool PortsTableModel::setPorts(const QList<PortEntry> &ports)
{
    QStringList keys;
    keys.reserve(ports.size());
    for (const PortEntry &entry : ports)
        keys.append(rowKey(entry));

    // Going from the last row up keeps the indices of rows not yet checked valid as rows are
    // removed.
    bool reshaped = false;
    for (int row = int(m_keys.size()) - 1; row >= 0; --row) {
        if (keys.contains(m_keys.at(row)))
            continue;
        beginRemoveRows({}, row, row);
        m_keys.removeAt(row);
        m_ports.removeAt(row);
        endRemoveRows();
        reshaped = true;
    }
    // Place by place, the port that belongs there: as it was, moved up from further down, or new.
    for (int row = 0; row < keys.size(); ++row) {
        // The search starts at `row` because every earlier place is already settled. With old keys
        // [A, B, C] and new [C, A]: B is removed, leaving [A, C]; C is found at 1 and moved to 0;
        // then A is found in place at 1.
        const auto at = int(m_keys.indexOf(keys.at(row), row));
        if (at == row) {
            // A row that merely stays does not count as reshaped; only its cells are reported
            // changed, and only if the entry differs.
            if (m_ports.at(row) != ports.at(row)) {
                m_ports[row] = ports.at(row);
                rowChanged(row);
            }
            continue;
        }
        reshaped = true;
        if (at < 0) {
            beginInsertRows({}, row, row);
            m_keys.insert(row, keys.at(row));
            m_ports.insert(row, ports.at(row));
            endInsertRows();
            continue;
        }
        // Here `at` is always greater than `row`, so the moved row goes up, and `row` is the right
        // destination for beginMoveRows.
        beginMoveRows({}, at, at, {}, row);
        m_keys.move(at, row);
        m_ports.move(at, row);
        endMoveRows();
        if (m_ports.at(row) != ports.at(row)) {
            m_ports[row] = ports.at(row);
            rowChanged(row);
        }
    }
    return reshaped;
}

void PortsTableModel::searchChanged()
{
    // With no rows, index(-1, …) would be invalid, so nothing is emitted.
    if (!m_ports.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void PortsTableModel::searchChanged(const QString &key)
{
    // A found port's whole row changes, not only its search cell.
    if (const int row = rowOf(key); row >= 0)
        rowChanged(row);
}

void PortsTableModel::rowChanged(int row)
{
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int PortsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ports.size());
}

int PortsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PortsTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The search cell comes from the source given to the constructor, asked anew for every role a
    // view requests.
    const PortEntry &entry = m_ports.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return text(entry, index.column(), m_searchCell(entry, m_keys.at(index.row())));
    case Qt::ToolTipRole:
        return toolTip(entry, index.column(), m_searchCell(entry, m_keys.at(index.row())));
    case Qt::FontRole:
        if (m_searchCell(entry, m_keys.at(index.row())).found) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::BackgroundRole:
        return m_searchCell(entry, m_keys.at(index.row())).found ? QVariant(QBrush(kFoundBackground)) : QVariant();
    case Qt::ForegroundRole:
        // Legible on the light green, whatever the theme.
        return m_searchCell(entry, m_keys.at(index.row())).found ? QVariant(QBrush(Qt::black)) : QVariant();
    default:
        return {};
    }
}

QString PortsTableModel::text(const PortEntry &entry, int column, const SearchCell &search) const
{
    switch (column) {
    case NumberColumn: {
        // A number of 0 or less reads "none". With number 3 and other numbers {5, 7}, the cell
        // reads "3 (also 5, 7)".
        QString number = entry.number > 0 ? QString::number(entry.number) : QStringLiteral("none");
        if (!entry.otherNumbers.isEmpty()) {
            QStringList others;
            for (const int other : entry.otherNumbers)
                others.append(QString::number(other));
            number += QStringLiteral(" (also %1)").arg(others.join(QStringLiteral(", ")));
        }
        return number;
    }
    case DeviceColumn:
        // An entry whose target reaches no device shows where it points instead.
        return entry.device.isEmpty() ? QStringLiteral("missing: %1").arg(entry.entryTarget) : entry.device;
    case StableNameColumn:
        // Only the file name is shown; the tooltip carries the whole path.
        return QFileInfo(entry.stableName).fileName();
    case DescriptionColumn:
        return entry.description;
    case ManufacturerColumn:
        return entry.manufacturer;
    case SerialNumberColumn:
        return entry.serialNumber;
    case UsbIdColumn:
        // The column stays blank only when both ids are missing; one missing id shows as "-".
        return entry.vendorId || entry.productId ? hexId(entry.vendorId) + QLatin1Char(':') + hexId(entry.productId)
                                                 : QString();
    case UseColumn:
        return useText(entry.use);
    case SearchColumn:
        return search.text;
    default:
        return {};
    }
}

QString PortsTableModel::toolTip(const PortEntry &entry, int column, const SearchCell &search) const
{
    switch (column) {
    case NumberColumn:
        // An empty entry path means the number comes from the system rather than from a com<N>
        // entry.
        if (entry.entryPath.isEmpty())
            return entry.number > 0 ? QStringLiteral("The system's own number for this port")
                                    : QStringLiteral("No number yet: Use gives it the first free one");
        return QStringLiteral("%1 points to %2").arg(QDir::toNativeSeparators(entry.entryPath), entry.entryTarget);
    case StableNameColumn:
        return entry.stableName;
    case SearchColumn:
        if (!search.toolTip.isEmpty())
            return search.toolTip;
        break;
    default:
        break;
    }
    // A column cut in the middle shows the whole text here.
    return text(entry, column, search);
}

QVariant PortsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and roles other than display text are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NumberColumn:
        return QStringLiteral("COM");
    case DeviceColumn:
        return QStringLiteral("Device");
    case StableNameColumn:
        return QStringLiteral("Stable name");
    case DescriptionColumn:
        return QStringLiteral("Description");
    case ManufacturerColumn:
        return QStringLiteral("Manufacturer");
    case SerialNumberColumn:
        return QStringLiteral("Serial number");
    case UsbIdColumn:
        return QStringLiteral("USB id");
    case UseColumn:
        return QStringLiteral("In use");
    case SearchColumn:
        return QStringLiteral("Find instrument");
    default:
        return {};
    }
}
