// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "port_choice.h"
#include "ports_table_model.h"

#include "device/port_catalog.h"
#include "device/port_probe.h"
#include "device/port_watcher.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

// Every serial port of this computer and every com<N> entry beside the settings file, kept
// current while the dialog is open, and "Find instrument": the search that asks each port the
// identify query. "Use" hands the chosen port back as a port number for the COM field; a device
// without one gets the first free number, and the entry that gives it that number is made only
// when the settings are saved (see PortChoice). The list itself is a PortsTableModel, refreshed
// by a PortWatcher; the dialog runs the search and says what it found.
class PortsDialog : public QDialog
{
    Q_OBJECT

public:
    // What this copy of the monitor is doing with the port it holds.
    struct OwnPort
    {
        QString device;               // the device its port reaches; empty while the port is closed
        bool instrumentFound = false; // it has found the instrument there and talks to it
        QByteArray applicationName;   // the name it looks for, or found
    };

    // Where the ports come from; tests give other sources.
    struct Access
    {
        QString settingsFolder; // where the com<N> entries live
        QString stableNameFolder = PortSystem::stableNameFolder();
        PortWatcher::SystemPortSource systemPorts = &PortCatalog::systemPorts;
        std::function<OwnPort()> ownPort;
    };

    // What the search asks with and what "Use found port" compares with: the settings panel's
    // fields as they stand.
    struct Fields
    {
        QString baudRate;
        QByteArray applicationName;
        int portNumber = 0; // 0 when the COM field holds no port number
    };

    PortsDialog(Access access, Fields fields, QWidget *parent = nullptr);
    ~PortsDialog() override;

    // The port of a row as "Use" hands it back; nothing for a row that cannot be used.
    std::optional<PortChoice> choiceFor(int row) const;

    // Starts "Find instrument" as the button does.
    void findInstrument();
    void cancelSearch();
    bool isSearching() const { return m_probe->isRunning(); }

    QTableView *table() const { return m_table; }
    const PortsTableModel &model() const { return *m_model; }
    QCheckBox *builtInBox() const { return m_builtIn; }
    QPushButton *findButton() const { return m_find; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *useFoundButton() const { return m_useFound; }
    QPushButton *useButton() const { return m_use; }
    QPushButton *closeButton() const { return m_close; }
    // What the search found, or why it could not start.
    QLabel *summaryLabel() const { return m_summary; }

Q_SIGNALS:
    // "Use" or "Use found port": the dialog closes after it.
    void portChosen(const PortChoice &choice);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showPorts(const QList<PortEntry> &ports);
    void fitColumns();
    PortsTableModel::SearchCell searchCellFor(const PortEntry &entry, const QString &key) const;
    PortsTableModel::SearchCell verdictOf(const PortProbe::Result &result) const;
    void onPortAsked(int index, const PortProbe::Result &result);
    void onSearchFinished(bool cancelled);
    void showFoundSummary();
    void updateButtons();
    void showSummary(const QString &text);
    std::optional<int> selectedRow() const;
    void use(int row);
    std::optional<int> foundRow() const;
    OwnPort ownPort() const;

    Access m_access;
    Fields m_fields;
    PortsTableModel *m_model;
    PortWatcher *m_watcher;
    PortProbe *m_probe;

    // The search under way or last made: the ports it asks, by row key, and what it learned.
    QList<PortEntry> m_candidates;
    QSet<QString> m_candidateKeys;
    QHash<QString, PortsTableModel::SearchCell> m_verdicts;
    QByteArray m_searchedName; // null before the first search
    bool m_listed = false; // the table has shown a list

    QTableView *m_table;
    QCheckBox *m_builtIn;
    QPushButton *m_find;
    QPushButton *m_cancel;
    QLabel *m_summary;
    QPushButton *m_useFound;
    QPushButton *m_use;
    QPushButton *m_close;
};
