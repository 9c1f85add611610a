// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "ports_dialog.h"

#include "device/baud_rate.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace {

// A column wider than this is cut in the middle; its tooltip holds the whole text.
constexpr int kWidestColumn = 240;

// Why the search leaves a port alone: in short, and in full for the tooltip.
PortsTableModel::SearchCell notAskedCell(const PortEntry &entry)
{
    switch (entry.kind) {
    case PortSystem::DeviceKind::Bluetooth:
        return {QStringLiteral("not asked: Bluetooth"),
                QStringLiteral("A Bluetooth port is never asked: opening one can take half a minute"), false};
    case PortSystem::DeviceKind::BuiltIn:
        return {QStringLiteral("not asked: built-in port"),
                QStringLiteral("Built-in ports are asked when \"Also built-in ports\" is ticked"), false};
    case PortSystem::DeviceKind::UsbAdapter:
    case PortSystem::DeviceKind::Other:
        break;
    }
    return {QStringLiteral("not asked"), {}, false};
}

} // namespace

PortsDialog::PortsDialog(Access access, Fields fields, QWidget *parent)
    : QDialog(parent)
    , m_access(std::move(access))
    , m_fields(std::move(fields))
    , m_model(new PortsTableModel([this](const PortEntry &entry, const QString &key) { return searchCellFor(entry, key); },
                                  this))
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

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("portsTable"));
    m_table->setModel(m_model);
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
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PortsDialog::updateButtons);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { use(index.row()); });
    connect(m_find, &QPushButton::clicked, this, &PortsDialog::findInstrument);
    connect(m_cancel, &QPushButton::clicked, this, &PortsDialog::cancelSearch);
    connect(m_use, &QPushButton::clicked, this, [this] {
        if (const std::optional<int> row = selectedRow())
            use(*row);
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

PortsDialog::OwnPort PortsDialog::ownPort() const
{
    return m_access.ownPort ? m_access.ownPort() : OwnPort{};
}

void PortsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_probe->isRunning()) {
        m_watcher->setDeviceOpenHere(ownPort().device);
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

void PortsDialog::showPorts(const QList<PortEntry> &ports)
{
    m_watcher->setDeviceOpenHere(ownPort().device);
    // The model keeps the rows that stay, and the view with them the user's place in the list.
    if (m_model->setPorts(ports))
        fitColumns();
    if (!m_listed) {
        // The port in the COM field is where the user starts.
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const int number = m_model->entry(row).number;
            if (number > 0 && number == m_fields.portNumber)
                m_table->setCurrentIndex(m_model->index(row, 0));
        }
        m_listed = true;
    }
    updateButtons();
}

void PortsDialog::fitColumns()
{
    // The last column takes the room that is left.
    for (int column = 0; column < PortsTableModel::ColumnCount - 1; ++column) {
        m_table->resizeColumnToContents(column);
        m_table->setColumnWidth(column, qMin(m_table->columnWidth(column), kWidestColumn));
    }
}

PortsTableModel::SearchCell PortsDialog::searchCellFor(const PortEntry &entry, const QString &key) const
{
    if (const auto verdict = m_verdicts.constFind(key); verdict != m_verdicts.cend())
        return *verdict;
    if (m_searchedName.isNull())
        return {};
    if (!m_candidateKeys.contains(key))
        return notAskedCell(entry);
    return {m_probe->isRunning() ? QStringLiteral("asking...") : QStringLiteral("not asked: search cancelled"), {}, false};
}

PortsTableModel::SearchCell PortsDialog::verdictOf(const PortProbe::Result &result) const
{
    if (result.finding != PortProbe::Result::Finding::InUseByThisCopy)
        return {result.text(), {}, result.finding == PortProbe::Result::Finding::Found};
    // The search leaves this monitor's own port alone; what the monitor knows of it is the answer.
    const OwnPort own = ownPort();
    const QString name = QString::fromLatin1(own.applicationName);
    if (own.instrumentFound && own.applicationName == m_searchedName)
        return {QStringLiteral("found: this monitor is talking to it"), {}, true};
    if (own.instrumentFound)
        return {QStringLiteral("this monitor found %1 there").arg(name), {}, false};
    return {QStringLiteral("this monitor has not found %1 there").arg(name), {}, false};
}

void PortsDialog::findInstrument()
{
    const std::optional<qint32> baudRate = parseBaudRate(m_fields.baudRate.trimmed().toLatin1());
    if (!baudRate) {
        showSummary(QStringLiteral("The search asks at the baud rate in the Baud field, which holds no whole "
                                   "number such as 9600."));
        return;
    }
    // The list as it is now; while the search runs it stays as it is, since the ports being asked
    // would show as in use by this monitor.
    m_watcher->stop();
    const QString deviceOpenHere = ownPort().device;
    m_watcher->setDeviceOpenHere(deviceOpenHere);
    m_watcher->refresh();

    m_candidates = PortCatalog::probeCandidates(m_watcher->ports(), m_builtIn->isChecked());
    m_candidateKeys.clear();
    for (const PortEntry &candidate : std::as_const(m_candidates))
        m_candidateKeys.insert(PortsTableModel::rowKey(candidate));
    m_verdicts.clear();
    m_searchedName = m_fields.applicationName.isNull() ? QByteArray("") : m_fields.applicationName;
    m_probe->start(m_candidates, *baudRate, m_searchedName, deviceOpenHere);
    m_model->searchChanged();
    showSummary(m_candidates.isEmpty()
                    ? QStringLiteral("No port to ask.")
                    : QStringLiteral("Asking %1 %2 for %3 at %4 baud...")
                          .arg(m_candidates.size())
                          .arg(m_candidates.size() == 1 ? QStringLiteral("port") : QStringLiteral("ports"),
                               QString::fromLatin1(m_searchedName))
                          .arg(*baudRate));
    updateButtons();
}

void PortsDialog::showSummary(const QString &text)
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
    const QString key = PortsTableModel::rowKey(m_candidates.at(index));
    const PortsTableModel::SearchCell verdict = verdictOf(result);
    m_verdicts.insert(key, verdict);
    m_model->searchChanged(key);
    if (verdict.found) {
        fitColumns(); // a found row is drawn bold
        // The instrument answered: it can be used now, without waiting for the silent ports.
        showFoundSummary();
        updateButtons();
    }
}

void PortsDialog::onSearchFinished(bool cancelled)
{
    const bool cancelFocused = m_cancel->hasFocus();
    m_model->searchChanged();
    if (cancelled)
        showSummary(QStringLiteral("Search cancelled; every port it opened is closed again."));
    else if (!m_candidates.isEmpty()) // else nothing was asked, and the summary says so already
        showFoundSummary();
    m_watcher->start();
    updateButtons();
    // The button that had the focus is disabled now: the focus goes where the next step is.
    if (cancelFocused)
        (m_useFound->isEnabled() ? m_useFound : m_find)->setFocus();
}

void PortsDialog::showFoundSummary()
{
    const QString name = QString::fromLatin1(m_searchedName);
    QStringList found;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_verdicts.value(m_model->key(row)).found)
            found.append(m_model->entry(row).displayName());
    }
    const QString stillAsking = m_probe->isRunning() ? QStringLiteral(" Still asking the other ports.") : QString();
    if (found.isEmpty()) {
        showSummary(QStringLiteral("%1 was not found on the %2 asked.")
                        .arg(name, m_candidates.size() == 1 ? QStringLiteral("port")
                                                            : QStringLiteral("%1 ports").arg(m_candidates.size())));
    } else if (found.size() == 1) {
        const std::optional<int> row = foundRow();
        const std::optional<PortChoice> choice = row ? choiceFor(*row) : std::nullopt;
        if (choice && !choice->changesField(m_fields.portNumber))
            showSummary(QStringLiteral("%1 found on %2, the port in the COM field.").arg(name, found.constFirst())
                        + stillAsking);
        else
            showSummary(QStringLiteral("%1 found on %2: press \"Use found port\" to use it.").arg(name, found.constFirst())
                        + stillAsking);
    } else {
        showSummary(QStringLiteral("%1 found on %2 ports: %3. Choose one and press Use.")
                        .arg(name)
                        .arg(found.size())
                        .arg(found.join(QStringLiteral(", ")))
                    + stillAsking);
    }
}

std::optional<int> PortsDialog::foundRow() const
{
    std::optional<int> found;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (!m_verdicts.value(m_model->key(row)).found)
            continue;
        if (found)
            return std::nullopt;
        found = row;
    }
    return found;
}

std::optional<int> PortsDialog::selectedRow() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return rows.constFirst().row();
}

std::optional<PortChoice> PortsDialog::choiceFor(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return std::nullopt;
    return PortChoice::of(m_model->entry(row),
                          [this] { return m_watcher->catalog().firstFreeNumber(m_watcher->ports()); });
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

    const std::optional<int> selected = selectedRow();
    m_use->setEnabled(selected && choiceFor(*selected).has_value());

    // One click for the one port found so far, when it is not the port in the COM field already.
    const std::optional<int> row = foundRow();
    const std::optional<PortChoice> found = row ? choiceFor(*row) : std::nullopt;
    const bool offered = found && found->changesField(m_fields.portNumber);
    m_useFound->setEnabled(offered);
    const QString what = offered ? QStringLiteral("Puts %1 in the COM field").arg(found->portName) : QString();
    m_useFound->setToolTip(what);
    m_useFound->setAccessibleDescription(offered ? what : QStringLiteral("Once exactly one port is found"));
}

void PortsDialog::use(int row)
{
    const std::optional<PortChoice> choice = choiceFor(row);
    if (!choice)
        return;
    m_probe->cancel();
    Q_EMIT portChosen(*choice);
    accept();
}
