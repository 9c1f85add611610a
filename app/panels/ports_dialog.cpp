// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "ports_dialog.h"

#include "device/baud_rate.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

namespace {

// A column wider than this is cut in the middle; its tooltip holds the whole text.
constexpr int kWidestColumn = 240;

const QColor kFoundBackground{192, 255, 192};

QString hexId(std::optional<quint16> id)
{
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QStringLiteral("-");
}

QString useText(PortEntry::Use use)
{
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

// Why the search leaves a port alone: in short, and in full for the tooltip.
std::pair<QString, QString> notAskedText(const PortEntry &entry)
{
    switch (entry.kind) {
    case PortSystem::DeviceKind::Bluetooth:
        return {QStringLiteral("not asked: Bluetooth"),
                QStringLiteral("A Bluetooth port is never asked: opening one can take half a minute")};
    case PortSystem::DeviceKind::BuiltIn:
        return {QStringLiteral("not asked: built-in port"),
                QStringLiteral("Built-in ports are asked when \"Also built-in ports\" is ticked")};
    case PortSystem::DeviceKind::UsbAdapter:
    case PortSystem::DeviceKind::Other:
        break;
    }
    return {QStringLiteral("not asked"), {}};
}

} // namespace

PortsDialog::PortsDialog(Access access, Fields fields, QWidget *parent)
    : QDialog(parent)
    , m_access(std::move(access))
    , m_fields(std::move(fields))
    , m_watcher(new PortWatcher(PortCatalog(m_access.settingsFolder, m_access.stableNameFolder), m_access.systemPorts, this))
    , m_probe(new PortProbe(this))
{
    setObjectName(QStringLiteral("portsDialog"));
    setWindowTitle(QStringLiteral("Ports"));

    auto *intro = new QLabel(QStringLiteral("Every serial port of this computer, and the com<N> entries in %1. "
                                            "Choose a port and press Use to put its number in the COM field.")
                                 .arg(QDir::toNativeSeparators(m_access.settingsFolder)),
                             this);
    intro->setObjectName(QStringLiteral("portsIntro"));
    intro->setTextFormat(Qt::PlainText); // the folder's name is the user's, never markup
    intro->setWordWrap(true);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("portsTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("COM"), QStringLiteral("Device"), QStringLiteral("Stable name"),
                                        QStringLiteral("Description"), QStringLiteral("Manufacturer"),
                                        QStringLiteral("Serial number"), QStringLiteral("USB id"),
                                        QStringLiteral("In use"), QStringLiteral("Find instrument")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the buttons; the arrows move within it.
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setHighlightSections(false); // a chosen row is no chosen column
    m_table->setAccessibleName(QStringLiteral("Ports"));
    m_table->setAccessibleDescription(QStringLiteral("One row per port: its COM number, device, stable name, "
                                                     "description, manufacturer, serial number, USB id, who uses it, "
                                                     "and what Find instrument learned of it"));
    intro->setBuddy(m_table);

    m_find = new QPushButton(QStringLiteral("&Find instrument"), this);
    m_find->setObjectName(QStringLiteral("findButton"));
    m_find->setAccessibleDescription(QStringLiteral("Asks every port at once whether the instrument named in the "
                                                    "ucApp field answers, at the baud rate of the Baud field"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelSearchButton"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel the search"));
    m_builtIn = new QCheckBox(QStringLiteral("Also &built-in ports"), this);
    m_builtIn->setObjectName(QStringLiteral("builtInBox"));
    m_builtIn->setAccessibleDescription(QStringLiteral("Find instrument asks the ports on the computer itself too"));

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("searchSummary"));
    m_summary->setTextFormat(Qt::PlainText); // names of ports and instruments, never markup
    m_summary->setWordWrap(true);
    m_summary->hide(); // until there is something to say

    m_useFound = new QPushButton(QStringLiteral("Use f&ound port"), this);
    m_useFound->setObjectName(QStringLiteral("useFoundButton"));
    m_use = new QPushButton(QStringLiteral("&Use"), this);
    m_use->setObjectName(QStringLiteral("useButton"));
    m_use->setAccessibleDescription(QStringLiteral("Puts the number of the chosen port in the COM field"));
    m_use->setDefault(true); // Enter in the table uses the chosen port
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));

    auto *search = new QHBoxLayout;
    search->addWidget(m_find);
    search->addWidget(m_cancel);
    search->addWidget(m_builtIn);
    search->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_useFound);
    buttons->addStretch(1);
    buttons->addWidget(m_use);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_table, 1);
    layout->addLayout(search);
    layout->addWidget(m_summary);
    layout->addLayout(buttons);
    resize(960, 360);

    connect(m_watcher, &PortWatcher::portsChanged, this, &PortsDialog::showPorts);
    connect(m_probe, &PortProbe::portFinished, this, &PortsDialog::onPortAsked);
    connect(m_probe, &PortProbe::finished, this, &PortsDialog::onSearchFinished);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &PortsDialog::updateButtons);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row) { use(row); });
    connect(m_find, &QPushButton::clicked, this, &PortsDialog::findInstrument);
    connect(m_cancel, &QPushButton::clicked, this, &PortsDialog::cancelSearch);
    connect(m_use, &QPushButton::clicked, this, [this] {
        if (const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges(); !ranges.isEmpty())
            use(ranges.constFirst().topRow());
    });
    connect(m_useFound, &QPushButton::clicked, this, [this] {
        if (const std::optional<int> row = foundRow())
            use(*row);
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    // The list is there from the start, for a test or a screen reader that looks before the
    // dialog is shown; showing it keeps it current.
    m_watcher->refresh();
    updateButtons();
}

PortsDialog::~PortsDialog() = default;

void PortsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_probe->isRunning()) {
        if (m_access.heldHere)
            m_watcher->setDeviceOpenHere(m_access.heldHere().device);
        m_watcher->start();
    }
    m_table->setFocus();
}

void PortsDialog::hideEvent(QHideEvent *event)
{
    // A port asked must not stay open behind a closed dialog. The cancelled search would start the
    // list again, so it goes first.
    m_probe->cancel();
    m_watcher->stop();
    QDialog::hideEvent(event);
}

QString PortsDialog::rowKey(const PortEntry &entry)
{
    // One row per device; a link that leads nowhere is a row of its own.
    const QString device = entry.device.isEmpty() ? QString() : PortSystem::canonicalDevice(entry.device);
    return device.isEmpty() ? entry.entryPath : device;
}

void PortsDialog::showPorts(const QList<PortEntry> &ports)
{
    if (m_access.heldHere)
        m_watcher->setDeviceOpenHere(m_access.heldHere().device);

    QStringList keys;
    keys.reserve(ports.size());
    for (const PortEntry &entry : ports)
        keys.append(rowKey(entry));

    // The same rows are updated in place, so that a keyboard user's place in the table stays
    // where it is while the list refreshes every second.
    const bool sameRows = keys == m_rowKeys;
    QString selectedKey;
    if (const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges(); !ranges.isEmpty())
        selectedKey = m_rowKeys.value(ranges.constFirst().topRow());
    const int currentColumn = qMax(0, m_table->currentColumn());

    m_ports = ports;
    m_rowKeys = keys;
    if (!sameRows)
        m_table->setRowCount(int(ports.size()));
    for (int row = 0; row < ports.size(); ++row)
        fillRow(row, ports.at(row));
    if (!sameRows) {
        fitColumns();
        m_table->clearSelection();
        if (const qsizetype row = keys.indexOf(selectedKey); !selectedKey.isEmpty() && row >= 0) {
            m_table->setCurrentCell(int(row), currentColumn);
        } else if (!m_listed) {
            // The port in the COM field is where the user starts.
            for (int each = 0; each < ports.size(); ++each) {
                if (ports.at(each).number > 0 && ports.at(each).number == m_fields.portNumber)
                    m_table->setCurrentCell(each, 0);
            }
        }
    }
    m_listed = true;
    updateButtons();
}

void PortsDialog::fitColumns()
{
    // The last column takes the room that is left.
    for (int column = 0; column < ColumnCount - 1; ++column) {
        m_table->resizeColumnToContents(column);
        m_table->setColumnWidth(column, qMin(m_table->columnWidth(column), kWidestColumn));
    }
}

void PortsDialog::setCell(int row, int column, const QString &text, const QString &toolTip)
{
    QTableWidgetItem *item = m_table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        m_table->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
    const QString tip = toolTip.isEmpty() ? text : toolTip;
    if (item->toolTip() != tip)
        item->setToolTip(tip);
}

void PortsDialog::fillRow(int row, const PortEntry &entry)
{
    QString number = entry.number > 0 ? QString::number(entry.number) : QStringLiteral("none");
    if (!entry.otherNumbers.isEmpty()) {
        QStringList others;
        for (const int other : entry.otherNumbers)
            others.append(QString::number(other));
        number += QStringLiteral(" (also %1)").arg(others.join(QStringLiteral(", ")));
    }
    const QString numberTip = entry.entryPath.isEmpty()
                                  ? (entry.number > 0 ? QStringLiteral("The system's own number for this port")
                                                      : QStringLiteral("No number yet: Use gives it the first free one"))
                                  : QStringLiteral("%1 points to %2").arg(QDir::toNativeSeparators(entry.entryPath),
                                                                          entry.entryTarget);
    setCell(row, NumberColumn, number, numberTip);
    setCell(row, DeviceColumn,
            entry.device.isEmpty() ? QStringLiteral("missing: %1").arg(entry.entryTarget) : entry.device);
    setCell(row, StableNameColumn, QFileInfo(entry.stableName).fileName(), entry.stableName);
    setCell(row, DescriptionColumn, entry.description);
    setCell(row, ManufacturerColumn, entry.manufacturer);
    setCell(row, SerialNumberColumn, entry.serialNumber);
    setCell(row, UsbIdColumn,
            entry.vendorId || entry.productId ? hexId(entry.vendorId) + QLatin1Char(':') + hexId(entry.productId)
                                              : QString());
    setCell(row, UseColumn, useText(entry.use));
    showOutcome(row);
}

void PortsDialog::showOutcome(int row)
{
    if (row < 0 || row >= m_ports.size())
        return;
    const QString &key = m_rowKeys.at(row);
    Outcome shown;
    QString toolTip;
    if (const auto outcome = m_outcomes.constFind(key); outcome != m_outcomes.cend()) {
        shown = *outcome;
    } else if (!m_searchedName.isNull()) {
        bool asked = false;
        for (const PortEntry &candidate : std::as_const(m_candidates))
            asked = asked || rowKey(candidate) == key;
        if (!asked)
            std::tie(shown.text, toolTip) = notAskedText(m_ports.at(row));
        else
            shown.text = m_probe->isRunning() ? QStringLiteral("asking...") : QStringLiteral("not asked: search cancelled");
    }
    setCell(row, SearchColumn, shown.text, toolTip);
    const QFont font = m_table->font();
    for (int column = 0; column < ColumnCount; ++column) {
        QTableWidgetItem *item = m_table->item(row, column);
        QFont itemFont = font;
        itemFont.setBold(shown.found);
        if (item->font() != itemFont)
            item->setFont(itemFont);
        item->setBackground(shown.found ? QBrush(kFoundBackground) : QBrush());
        if (shown.found)
            item->setForeground(QBrush(Qt::black)); // legible on the light green, whatever the theme
        else
            item->setData(Qt::ForegroundRole, QVariant());
    }
}

PortsDialog::Outcome PortsDialog::outcomeOf(const PortProbe::Result &result) const
{
    if (result.outcome != PortProbe::Result::Outcome::InUseByThisCopy)
        return {result.text(), result.outcome == PortProbe::Result::Outcome::Found};
    // The search leaves this monitor's own port alone; what the monitor knows of it is the answer.
    const HeldHere held = m_access.heldHere ? m_access.heldHere() : HeldHere{};
    const QString name = QString::fromLatin1(held.applicationName);
    if (held.instrumentFound && held.applicationName == m_searchedName)
        return {QStringLiteral("found: this monitor is talking to it"), true};
    if (held.instrumentFound)
        return {QStringLiteral("this monitor found %1 there").arg(name), false};
    return {QStringLiteral("this monitor has not found %1 there").arg(name), false};
}

void PortsDialog::findInstrument()
{
    const std::optional<qint32> baudRate = parseBaudRate(m_fields.baudRate.trimmed().toLatin1());
    if (!baudRate) {
        say(QStringLiteral("The search asks at the baud rate in the Baud field, which holds no whole "
                                          "number such as 9600."));
        return;
    }
    // The list as it is now; while the search runs it stays as it is, since the ports being asked
    // would show as in use by this monitor.
    m_watcher->stop();
    if (m_access.heldHere)
        m_watcher->setDeviceOpenHere(m_access.heldHere().device);
    m_watcher->refresh();

    m_candidates = PortCatalog::probeCandidates(m_watcher->ports(), m_builtIn->isChecked());
    m_outcomes.clear();
    m_searchedName = m_fields.applicationName.isNull() ? QByteArray("") : m_fields.applicationName;
    m_probe->start(m_candidates, *baudRate, m_searchedName,
                   m_access.heldHere ? m_access.heldHere().device : QString());
    for (int row = 0; row < m_ports.size(); ++row)
        showOutcome(row);
    say(m_candidates.isEmpty()
                           ? QStringLiteral("No port to ask.")
                           : QStringLiteral("Asking %1 %2 for %3 at %4 baud...")
                                 .arg(m_candidates.size())
                                 .arg(m_candidates.size() == 1 ? QStringLiteral("port") : QStringLiteral("ports"),
                                      QString::fromLatin1(m_searchedName))
                                 .arg(*baudRate));
    updateButtons();
}

void PortsDialog::say(const QString &text)
{
    m_summary->setText(text);
    m_summary->setVisible(!text.isEmpty());
}

void PortsDialog::cancelSearch()
{
    m_probe->cancel();
}

void PortsDialog::onPortAsked(int index, const PortProbe::Result &result)
{
    if (index < 0 || index >= m_candidates.size())
        return;
    const QString key = rowKey(m_candidates.at(index));
    m_outcomes.insert(key, outcomeOf(result));
    showOutcome(int(m_rowKeys.indexOf(key)));
    fitColumns(); // a found row is drawn bold
}

void PortsDialog::onSearchFinished(bool cancelled)
{
    const bool cancelFocused = m_cancel->hasFocus();
    for (int row = 0; row < m_ports.size(); ++row)
        showOutcome(row);

    const QString name = QString::fromLatin1(m_searchedName);
    QStringList found;
    for (int row = 0; row < m_ports.size(); ++row) {
        if (m_outcomes.value(m_rowKeys.at(row)).found)
            found.append(m_ports.at(row).displayName());
    }
    if (cancelled) {
        say(QStringLiteral("Search cancelled; every port it opened is closed again."));
    } else if (m_candidates.isEmpty()) {
        // Nothing was asked: the summary says so already.
    } else if (found.isEmpty()) {
        say(QStringLiteral("%1 was not found on the %2 asked.")
                               .arg(name, m_candidates.size() == 1 ? QStringLiteral("port")
                                                                   : QStringLiteral("%1 ports").arg(m_candidates.size())));
    } else if (found.size() == 1) {
        const std::optional<int> row = foundRow();
        const std::optional<Choice> choice = row ? choiceFor(*row) : std::nullopt;
        if (choice && choice->number == m_fields.portNumber && choice->entryTarget.isEmpty())
            say(QStringLiteral("%1 found on %2, the port in the COM field.").arg(name, found.constFirst()));
        else
            say(QStringLiteral("%1 found on %2: press \"Use found port\" to use it.").arg(name, found.constFirst()));
    } else {
        say(QStringLiteral("%1 found on %2 ports: %3. Choose one and press Use.")
                               .arg(name)
                               .arg(found.size())
                               .arg(found.join(QStringLiteral(", "))));
    }
    m_watcher->start();
    updateButtons();
    // The button that had the focus is disabled now: the focus goes where the next step is.
    if (cancelFocused)
        (m_useFound->isEnabled() ? m_useFound : m_find)->setFocus();
}

std::optional<int> PortsDialog::foundRow() const
{
    std::optional<int> found;
    for (int row = 0; row < m_ports.size(); ++row) {
        if (!m_outcomes.value(m_rowKeys.at(row)).found)
            continue;
        if (found)
            return std::nullopt;
        found = row;
    }
    return found;
}

std::optional<PortsDialog::Choice> PortsDialog::choiceFor(int row) const
{
    if (row < 0 || row >= m_ports.size())
        return std::nullopt;
    const PortEntry &entry = m_ports.at(row);
    if (entry.number > 0)
        return Choice{entry.number, {}, entry.displayName()};
    const QString target = entry.linkTarget();
    if (target.isEmpty())
        return std::nullopt;
#ifdef Q_OS_WIN
    return std::nullopt; // a port the system does not number cannot be given a number here
#else
    return Choice{m_watcher->catalog().firstFreeNumber(m_watcher->ports()), target, entry.displayName()};
#endif
}

void PortsDialog::updateButtons()
{
    const bool searching = m_probe->isRunning();
    // The focus goes from Find instrument to Cancel and stays on a button that can be pressed.
    const bool moveToCancel = searching && m_find->hasFocus();
    m_cancel->setEnabled(searching);
    if (moveToCancel)
        m_cancel->setFocus();
    m_find->setEnabled(!searching);

    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    m_use->setEnabled(!ranges.isEmpty() && choiceFor(ranges.constFirst().topRow()).has_value());

    // One click for the one port found, when it is not the port in the COM field already.
    std::optional<Choice> found;
    if (!searching) {
        if (const std::optional<int> row = foundRow())
            found = choiceFor(*row);
    }
    const bool offered = found && (found->number != m_fields.portNumber || !found->entryTarget.isEmpty());
    m_useFound->setEnabled(offered);
    const QString what = offered ? QStringLiteral("Puts %1 in the COM field").arg(found->portName) : QString();
    m_useFound->setToolTip(what);
    m_useFound->setAccessibleDescription(offered ? what : QStringLiteral("Once exactly one port is found"));
}

void PortsDialog::use(int row)
{
    const std::optional<Choice> choice = choiceFor(row);
    if (!choice)
        return;
    m_probe->cancel();
    Q_EMIT portChosen(*choice);
    accept();
}
