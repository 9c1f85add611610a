// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "device/port_catalog.h"
#include "device/port_probe.h"
#include "device/port_watcher.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

// Every serial port of this computer and every com<N> entry beside the settings file, kept
// current while the dialog is open, and "Find instrument": the search that asks each port the
// identify query. "Use" hands the chosen port back as a port number for the COM field; a device
// without one gets the first free number, and the entry that gives it that number is made only
// when the settings are saved.
class PortsDialog : public QDialog
{
    Q_OBJECT

public:
    // What this copy of the monitor is doing with a port of its own.
    struct HeldHere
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
        std::function<HeldHere()> heldHere;
    };

    // What the search asks with and what "Use found port" compares with: the settings panel's
    // fields as they stand.
    struct Fields
    {
        QString baudRate;
        QByteArray applicationName;
        int portNumber = 0; // 0 when the COM field holds no port number
    };

    // A port for the COM field: its number, and where com<number> must point for the number to
    // reach it (empty when it does already, or the system numbers its ports itself).
    struct Choice
    {
        int number = 0;
        QString entryTarget;
        QString portName; // how the user knows the port: "com3", a stable name, a device

        bool operator==(const Choice &) const = default;
    };

    PortsDialog(Access access, Fields fields, QWidget *parent = nullptr);
    ~PortsDialog() override;

    // The port of a row as "Use" hands it back; nothing for a row that cannot be used.
    std::optional<Choice> choiceFor(int row) const;

    // Starts "Find instrument" as the button does.
    void findInstrument();
    void cancelSearch();
    bool isSearching() const { return m_probe->isRunning(); }

    QTableWidget *table() const { return m_table; }
    QCheckBox *builtInBox() const { return m_builtIn; }
    QPushButton *findButton() const { return m_find; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *useFoundButton() const { return m_useFound; }
    QPushButton *useButton() const { return m_use; }
    QPushButton *closeButton() const { return m_close; }
    // What the search found, or why it could not start.
    QLabel *summaryLabel() const { return m_summary; }

    // The columns of the table.
    enum Column { NumberColumn, DeviceColumn, StableNameColumn, DescriptionColumn, ManufacturerColumn,
                  SerialNumberColumn, UsbIdColumn, UseColumn, SearchColumn, ColumnCount };

Q_SIGNALS:
    // "Use" or "Use found port": the dialog closes after it.
    void portChosen(const PortsDialog::Choice &choice);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // What the search column shows for a port, and whether it counts as found.
    struct Outcome
    {
        QString text;
        bool found = false;
    };

    static QString rowKey(const PortEntry &entry);
    void showPorts(const QList<PortEntry> &ports);
    void fillRow(int row, const PortEntry &entry);
    void fitColumns();
    void setCell(int row, int column, const QString &text, const QString &toolTip = {});
    void showOutcome(int row);
    Outcome outcomeOf(const PortProbe::Result &result) const;
    void onPortAsked(int index, const PortProbe::Result &result);
    void onSearchFinished(bool cancelled);
    void updateButtons();
    void say(const QString &text);
    void use(int row);
    std::optional<int> foundRow() const;

    Access m_access;
    Fields m_fields;
    PortWatcher *m_watcher;
    PortProbe *m_probe;

    QList<PortEntry> m_ports;   // as the table shows them, row by row
    QStringList m_rowKeys;
    QList<PortEntry> m_candidates;  // of the search under way or last made
    QHash<QString, Outcome> m_outcomes; // by row key: what the last search found out
    QByteArray m_searchedName;
    bool m_listed = false; // the table has shown a list

    QTableWidget *m_table;
    QCheckBox *m_builtIn;
    QPushButton *m_find;
    QPushButton *m_cancel;
    QLabel *m_summary;
    QPushButton *m_useFound;
    QPushButton *m_use;
    QPushButton *m_close;
};
