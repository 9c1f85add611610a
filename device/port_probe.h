// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "port_entry.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// "Find instrument": asks candidate ports all at once whether the instrument is there, on the
// caller's thread, without ever waiting in a call.
//
// Each port is opened (8 data bits, no parity, one stop bit, no flow control), left alone for
// kSettleTime because opening can reset a microcontroller board, cleared of what arrived meanwhile,
// sent the identify query, and listened to for kAnswerTime or until it gives the expected name.
// It is then closed, which releases its lock. A port another program holds is never opened, and a
// device reached under two names is asked once.
class PortProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSettleTime{300};
    static constexpr std::chrono::milliseconds kAnswerTime{2500};
    // An answer is shown to the user only this far; the rest is cut.
    static constexpr qsizetype kShownAnswerLength = 40;

    struct Result
    {
        enum class Finding {
            Found,               // a line equal to the application name came back
            Answered,            // something else came back; detail holds its first line
            NoAnswer,
            InUseByOtherProgram,
            InUseByThisCopy,
            PermissionDenied,    // detail: the group that may open the device, if there is one
            CannotOpen,          // detail: why
            Failed,              // opened, then lost (unplugged, hung up); detail: why
        };
        Finding finding = Finding::NoAnswer;
        QString detail;

        // What the port list shows: "found", "answered OTHER1", "no answer", "in use by another
        // program", "cannot open: permission denied (add your user to the dialout group)", ...
        QString text() const;
    };

    explicit PortProbe(QObject *parent = nullptr);
    ~PortProbe() override;

    // Starts asking `candidates` (from PortCatalog::probeCandidates). A search still running is
    // cancelled first. `deviceOpenHere` is the device this copy holds open, which is not asked.
    void start(const QList<PortEntry> &candidates, qint32 baudRate, const QByteArray &applicationName,
               const QString &deviceOpenHere = {});
    // Closes every port at once; no further results come, and finished(true) follows.
    void cancel();
    bool isRunning() const { return m_running; }

    // The results so far, by candidate; nothing for a port still being asked.
    const QList<std::optional<Result>> &results() const { return m_results; }

Q_SIGNALS:
    // One per candidate, `index` into the list given to start(), once its port is closed again.
    void portFinished(int index, const PortProbe::Result &result);
    // After the last portFinished, or when cancelled. Every port is closed by then.
    void finished(bool cancelled);

private:
    struct Query;

    void ask(Query &query, qint32 baudRate);
    void onSettled(Query &query);
    void onReadyRead(Query &query);
    void onLine(Query &query, QByteArrayView line);
    void onAnswerTimeout(Query &query);
    void finish(Query &query, Result result);
    void deliver(int index, const Result &result);
    void endSearch();

    QByteArray m_applicationName;
    std::vector<std::unique_ptr<Query>> m_queries;
    QList<std::optional<Result>> m_results;
    QList<QList<int>> m_sameDevice; // by candidate: later candidates that reach its device
    qsizetype m_pending = 0;
    // The context of the search under way: queued calls of a search take it, so that a search
    // that ended (cancelled, started again, done) drops those still on their way with it.
    QObject *m_search = nullptr;
    bool m_running = false;
};
