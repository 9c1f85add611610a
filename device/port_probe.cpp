// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "port_probe.h"

#include "commands.h"
#include "line_assembler.h"
#include "port_device.h"
#include "port_system.h"
#include "probe_port.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace {

using Result = PortProbe::Result;
using Finding = PortProbe::Result::Finding;

// A line longer than the line assembler keeps: "answered with a line longer than 262144 bytes".
QString overlongAnswer()
{
    return QStringLiteral("with a line longer than %1 bytes").arg(LineAssembler::kMaxLineLength);
}

// What the device sent, as the user may see it: printable ASCII as it is, any other byte as \xNN,
// so that a line of noise cannot garble the list.
QString shownAnswer(QByteArrayView line)
{
    QString text;
    for (const char c : line.first(qMin(line.size(), PortProbe::kShownAnswerLength))) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
    }
    if (line.size() > PortProbe::kShownAnswerLength)
        text += QStringLiteral("...");
    return text;
}

} // namespace

struct PortProbe::Query
{
    enum class Phase { Settling, Listening, Done };

    Query(int candidate, const QString &node)
        : index(candidate)
        , device(node)
        , port(node)
    {
        timer.setSingleShot(true);
        // A coarse timer may end the answer window early by a twentieth.
        timer.setTimerType(Qt::PreciseTimer);
    }

    const int index;
    const QString device;
    ProbePort port;
    QTimer timer; // settling, then the answer window
    LineAssembler lines;
    Phase phase = Phase::Settling;
    std::optional<QString> otherAnswer; // the first line that was not the expected name
};

QString PortProbe::Result::text() const
{
    switch (finding) {
    case Finding::Found:
        return QStringLiteral("found");
    case Finding::Answered:
        return QStringLiteral("answered ") + detail;
    case Finding::NoAnswer:
        return QStringLiteral("no answer");
    case Finding::InUseByOtherProgram:
        return QStringLiteral("in use by another program");
    case Finding::InUseByThisCopy:
        return QStringLiteral("in use by this monitor");
    case Finding::PermissionDenied:
        if (detail.isEmpty())
            return QStringLiteral("cannot open: permission denied (ask the administrator for access)");
        return QStringLiteral("cannot open: permission denied (add your user to the %1 group)").arg(detail);
    case Finding::CannotOpen:
        return QStringLiteral("cannot open: ") + detail;
    case Finding::Failed:
        break;
    }
    return QStringLiteral("failed: ") + detail;
}

PortProbe::PortProbe(QObject *parent)
    : QObject(parent)
{
}

PortProbe::~PortProbe()
{
    m_queries.clear(); // closing each port releases its lock
}

void PortProbe::start(const QList<PortEntry> &candidates, qint32 baudRate, const QByteArray &applicationName,
                      const QString &deviceOpenHere)
{
    cancel();
    m_search = new QObject(this);
    QObject *const search = m_search;
    m_running = true;
    m_applicationName = applicationName;
    m_queries.clear();
    m_results = QList<std::optional<Result>>(candidates.size());
    m_sameDevice = QList<QList<int>>(candidates.size());
    m_pending = candidates.size();

    // Results known without opening anything still arrive from the event loop, like the others.
    auto deliverLater = [this, search](int index, Result result) {
        QMetaObject::invokeMethod(search, [this, index, result] { deliver(index, result); }, Qt::QueuedConnection);
    };

    const QString openHere = deviceOpenHere.isEmpty() ? QString() : PortSystem::canonicalDevice(deviceOpenHere);
    QHash<QString, int> candidateOfDevice;
    for (int index = 0; index < candidates.size(); ++index) {
        const PortEntry &candidate = candidates.at(index);
        const QString device = candidate.device.isEmpty() ? QString() : PortSystem::canonicalDevice(candidate.device);
        if (device.isEmpty()) {
            deliverLater(index, {Finding::CannotOpen, candidate.entryTarget.isEmpty()
                                                          ? QStringLiteral("no such device")
                                                          : QStringLiteral("%1 leads nowhere").arg(candidate.entryTarget)});
            continue;
        }
        if (const auto first = candidateOfDevice.constFind(device); first != candidateOfDevice.cend()) {
            m_sameDevice[*first].append(index);
            continue;
        }
        candidateOfDevice.insert(device, index);

        if (!PortSystem::isCharacterDevice(device)) {
            deliverLater(index, {Finding::CannotOpen, QStringLiteral("%1 is not a serial device").arg(device)});
            continue;
        }
        if (device == openHere) {
            deliverLater(index, {Finding::InUseByThisCopy, {}});
            continue;
        }
        // A port in use is not to be touched at all: opening alone can reset the board another
        // program is talking to. Qt SerialPort alone would take a terminal program's lock older
        // than half a minute for stale and open the device anyway.
        QStringList lockedNames{device};
        if (candidate.device != device)
            lockedNames.append(candidate.device);
        if (!candidate.stableName.isEmpty())
            lockedNames.append(candidate.stableName);
        if (!candidate.entryPath.isEmpty())
            lockedNames.append(candidate.entryPath);
        switch (PortSystem::lockHolder(lockedNames)) {
        case PortSystem::LockHolder::OtherProcess:
            deliverLater(index, {Finding::InUseByOtherProgram, {}});
            continue;
        case PortSystem::LockHolder::ThisProcess:
            deliverLater(index, {Finding::InUseByThisCopy, {}});
            continue;
        case PortSystem::LockHolder::Nobody:
            break;
        }
        m_queries.push_back(std::make_unique<Query>(index, device));
        ask(*m_queries.back(), baudRate);
    }
    if (candidates.isEmpty()) {
        QMetaObject::invokeMethod(
            search,
            [this] {
                m_running = false;
                endSearch();
                Q_EMIT finished(false);
            },
            Qt::QueuedConnection);
    }
}

void PortProbe::ask(Query &query, qint32 baudRate)
{
    if (const std::optional<Result> refused = query.port.open(baudRate)) {
        finish(query, *refused);
        return;
    }
    connect(&query.port, &ProbePort::readyRead, this, [this, &query] { onReadyRead(query); });
    connect(&query.port, &ProbePort::failed, this,
            [this, &query](const QString &reason) { finish(query, {Finding::Failed, reason}); });
    connect(&query.timer, &QTimer::timeout, this, [this, &query] {
        if (query.phase == Query::Phase::Settling)
            onSettled(query);
        else
            onAnswerTimeout(query);
    });
    query.timer.start(kSettleTime);
}

void PortProbe::onSettled(Query &query)
{
    // Whatever a board says while it starts up is no answer to the query.
    query.port.discardInput();
    query.lines = LineAssembler{};
    query.phase = Query::Phase::Listening;
    if (QString error; !query.port.write(Commands::kIdentifyQuery, error)) {
        finish(query, {Finding::Failed, error});
        return;
    }
    query.timer.start(kAnswerTime);
}

void PortProbe::onReadyRead(Query &query)
{
    const QByteArray bytes = query.port.readAll();
    if (query.phase != Query::Phase::Listening)
        return; // before the query: cleared anyway; after the result: of no interest
    query.lines.feed(
        bytes, [&](QByteArrayView line) { onLine(query, line); },
        [&] {
            if (!query.otherAnswer)
                query.otherAnswer = overlongAnswer();
        });
}

void PortProbe::onLine(Query &query, QByteArrayView line)
{
    if (query.phase != Query::Phase::Listening)
        return;
    if (line == m_applicationName) {
        finish(query, {Finding::Found, {}});
        return;
    }
    if (!query.otherAnswer)
        query.otherAnswer = shownAnswer(line);
}

void PortProbe::onAnswerTimeout(Query &query)
{
    // A last line without its carriage return is an answer too, only a badly ended one; so is
    // one that never ended at all.
    if (!query.otherAnswer && query.lines.discardingOverlong())
        query.otherAnswer = overlongAnswer();
    if (!query.otherAnswer && !query.lines.pending().isEmpty())
        query.otherAnswer = shownAnswer(query.lines.pending());
    if (query.otherAnswer)
        finish(query, {Finding::Answered, *query.otherAnswer});
    else
        finish(query, {Finding::NoAnswer, {}});
}

void PortProbe::finish(Query &query, Result result)
{
    if (query.phase == Query::Phase::Done || !m_search)
        return;
    query.phase = Query::Phase::Done;
    query.timer.stop();
    // A port that failed keeps reporting its failure on every turn of the event loop until it is
    // closed; it is closed from the event loop, outside the port's own notification.
    disconnect(&query.port, nullptr, this, nullptr);
    QMetaObject::invokeMethod(
        m_search,
        [this, &query, result] {
            query.port.close();
            deliver(query.index, result);
        },
        Qt::QueuedConnection);
}

void PortProbe::deliver(int index, const Result &result)
{
    QList<int> indexes{index};
    indexes += m_sameDevice.at(index);
    for (const int each : std::as_const(indexes))
        m_results[each] = result;
    m_pending -= indexes.size();
    const bool last = m_pending == 0;
    if (last)
        m_running = false;

    // A receiver may cancel, start again or delete the probe.
    const QPointer<PortProbe> self(this);
    const QPointer<QObject> search(m_search);
    for (const int each : std::as_const(indexes)) {
        Q_EMIT portFinished(each, result);
        if (!self || m_search != search.data())
            return;
    }
    if (last) {
        endSearch();
        m_queries.clear(); // every port is closed by now
        Q_EMIT finished(false);
    }
}

void PortProbe::cancel()
{
    if (!m_running)
        return;
    m_running = false;
    endSearch();
    for (const auto &query : m_queries)
        query->port.close();
    m_queries.clear();
    Q_EMIT finished(true);
}

void PortProbe::endSearch()
{
    if (!m_search)
        return;
    // The calls of this search still on their way go with it. It may be the context of the very
    // call that ends it, so it is deleted once that call is over.
    QCoreApplication::removePostedEvents(m_search, QEvent::MetaCall);
    m_search->deleteLater();
    m_search = nullptr;
}
