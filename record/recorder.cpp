// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "recorder.h"

#include "record_file_name.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

Recorder::Recorder(const QString &folder, const QTimeZone &zone, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_format(zone)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_folderLock(QDir(folder).filePath(kLockFileName))
    , m_syncer([this](const QString &reason) {
        // On the syncer's thread: the failure is handled where the file lives.
        QMetaObject::invokeMethod(this, [this, reason] { onSyncFailed(reason); }, Qt::QueuedConnection);
    })
{
    m_handOverTimer.setSingleShot(true);
    m_handOverTimer.setInterval(kHandOverDelay);
    // A coarse timer may fire 5 % late, and the delay is a promise.
    m_handOverTimer.setTimerType(Qt::PreciseTimer);
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(kSyncDelay);
    m_retryTimer.setInterval(kRetryInterval);
    // Only a holder that has ended gives its lock up: a live one may sample slowly for hours.
    m_folderLock.setStaleLockTime(0);
    connect(&m_handOverTimer, &QTimer::timeout, this, &Recorder::onHandOverDue);
    connect(&m_syncTimer, &QTimer::timeout, this, &Recorder::onSyncDue);
    connect(&m_retryTimer, &QTimer::timeout, this, &Recorder::onRetryDue);
}

Recorder::~Recorder()
{
    if (m_enabled && !m_shutDown)
        flush();
    retireFile();
}

void Recorder::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void Recorder::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    if (enabled) {
        m_enabled = true;
        return;
    }
    handOver();
    retireFile();
    // Another copy may record into the folder while this one does not.
    if (m_folderLock.isLocked())
        m_folderLock.unlock();
    m_enabled = false;
    m_handOverTimer.stop();
    m_syncTimer.stop();
    m_retryTimer.stop();
    m_lostReadings = 0;
    m_lostEvents = 0;
    if (m_failing) {
        m_failing = false;
        m_failureReason.clear();
        emit failingChanged(false, {});
    }
}

bool Recorder::prepareRow(qint64 utcMs)
{
    if (m_failing)
        return false;
    const qint64 day = m_format.localDay(utcMs);
    // One batch, one file: a row of another day sends the rows before it on their way.
    if (day != m_pendingDay && !m_pending.isEmpty() && !handOver())
        return false;
    m_pendingDay = day;
    return true;
}

void Recorder::rowAdded()
{
    if (!m_handOverTimer.isActive())
        m_handOverTimer.start();
    if (!m_syncTimer.isActive())
        m_syncTimer.start();
    if (m_pending.size() >= kBatchBytes)
        handOver();
}

void Recorder::addReading(qint64 utcMs, int channel, const QString &label, float value)
{
    if (!m_enabled || channel < 1 || channel > RecordRowFormat::kChannelCount)
        return;
    if (!prepareRow(utcMs)) {
        ++m_lostReadings;
        return;
    }
    m_format.appendReading(m_pending, utcMs, channel, label, value);
    m_pendingRows.push_back({m_pending.size(), true});
    rowAdded();
}

void Recorder::addEvent(qint64 utcMs, const MonitorEvent &event, const QString &label, std::optional<float> value)
{
    if (!m_enabled)
        return;
    if (!prepareRow(utcMs)) {
        ++m_lostEvents;
        return;
    }
    m_format.appendEvent(m_pending, utcMs, event, label, value);
    m_pendingRows.push_back({m_pending.size(), false});
    rowAdded();
}

void Recorder::onHandOverDue()
{
    handOver();
}

void Recorder::onSyncDue()
{
    // Rows still in memory go first, so this sync covers them.
    if (!handOver() || !m_file.isOpen() || !m_unsynced)
        return;
    const RecordFile::NativeHandle copy = m_syncer.hasWaitingJob() ? RecordFile::kNoHandle : m_file.duplicateHandle();
    if (copy == RecordFile::kNoHandle) {
        // A sync that has not started yet covers these rows too, or no handle was to be had:
        // either way, try again a little later.
        m_syncTimer.start();
        return;
    }
    m_syncer.syncAndClose(copy);
    m_unsynced = false;
}

void Recorder::onRetryDue()
{
    if (!m_failing) {
        m_retryTimer.stop();
        return;
    }
    const qint64 now = m_clock();
    QByteArray row;
    m_format.appendEvent(row, now, MonitorEvent::recordResumed(m_lostReadings, m_lostEvents), {});
    QString error = openFileFor(m_format.localDay(now));
    const qint64 written = error.isEmpty() ? m_file.write(row, &error) : 0;
    if (written == row.size()) {
        m_failing = false;
        m_failureReason.clear();
        m_lostReadings = 0;
        m_lostEvents = 0;
        m_retryTimer.stop();
        m_unsynced = true;
        if (!m_syncTimer.isActive())
            m_syncTimer.start();
        emit failingChanged(false, {});
        return;
    }
    if (written > 0)
        m_file.cutBackLastWrite(0);
    fail(error);
}

bool Recorder::flush(std::chrono::milliseconds wait)
{
    handOver();
    if (m_file.isOpen() && m_unsynced) {
        m_syncer.syncAndClose(m_file.duplicateHandle());
        m_unsynced = false;
    }
    return m_syncer.waitUntilIdle(wait) && !m_failing;
}

bool Recorder::shutDown(std::chrono::milliseconds wait)
{
    m_shutDown = true;
    const bool onDisk = flush(wait);
    if (!onDisk)
        m_syncer.leaveBehind();
    return onDisk;
}

bool Recorder::handOver()
{
    m_handOverTimer.stop();
    if (m_pending.isEmpty())
        return !m_failing;

    QString error = openFileFor(m_pendingDay);
    const qint64 written = error.isEmpty() ? m_file.write(m_pending, &error) : 0;
    if (written == m_pending.size()) {
        m_unsynced = true;
        clearPending();
        return true;
    }
    // A row counts as written only when all of it, line end included, is in the file. The part
    // of a row the write left is taken back, as other readers would read it as a row of its own;
    // should that fail too, the next open cuts it.
    const auto firstLost = std::upper_bound(m_pendingRows.cbegin(), m_pendingRows.cend(), written,
                                            [](qint64 bytes, const PendingRow &row) { return bytes < row.end; });
    const qint64 kept = firstLost == m_pendingRows.cbegin() ? 0 : std::prev(firstLost)->end;
    if (written > kept)
        m_file.cutBackLastWrite(kept);
    m_pendingRows.erase(m_pendingRows.cbegin(), firstLost);
    fail(error);
    return false;
}

QString Recorder::openFileFor(qint64 day)
{
    if (m_file.isOpen() && m_fileDay == day && m_file.stillAtPath())
        return {};
    // Another day, or the file or its folder was removed or replaced under us: writing on would
    // go nowhere, so the path is opened (and created) again.
    retireFile();
    QString error = lockFolder(day);
    if (error.isEmpty())
        error = m_file.open(m_folder, recordFileName(RecordRowFormat::dateOfDay(day)));
    if (!error.isEmpty())
        return error;
    m_fileDay = day;
    // The new name is in the folder, which must reach the disk too, or a power loss can take
    // the file with every row synced into it.
    if (m_file.wasCreated())
        m_syncer.syncAndClose(RecordFile::folderHandle(m_folder));
    return {};
}

QString Recorder::lockFolder(qint64 day)
{
    if (m_folderLock.isLocked())
        return {};
    QDir().mkpath(m_folder);
    if (m_folderLock.tryLock(0))
        return {};
    if (m_folderLock.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        if (m_folderLock.getLockInfo(&pid, nullptr, nullptr))
            return QStringLiteral("recorded by another running copy (pid %1)").arg(pid);
        return QStringLiteral("recorded by another running copy");
    }
    const QString lockPath = QDir::toNativeSeparators(m_folderLock.fileName());
    if (QFileInfo(m_folder).isDir()) {
        return QStringLiteral("Cannot make %1, which keeps other copies from writing in the folder: %2")
            .arg(lockPath, m_folderLock.error() == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                                               : QStringLiteral("unknown error"));
    }
    // No folder could be made: opening the day file there, which cannot make it either, tells why.
    RecordFile probe;
    const QString error = probe.open(m_folder, recordFileName(RecordRowFormat::dateOfDay(day)));
    return error.isEmpty() ? QStringLiteral("Cannot make %1").arg(lockPath) : error;
}

void Recorder::retireFile()
{
    if (!m_file.isOpen())
        return;
    m_syncer.syncAndClose(m_file.release());
    m_unsynced = false;
}

void Recorder::clearPending()
{
    // Keeps the capacity: the next batch grows into the same memory.
    m_pending.resize(0);
    m_pendingRows.clear();
}

void Recorder::fail(const QString &reason)
{
    retireFile();
    for (const PendingRow &row : m_pendingRows)
        ++(row.reading ? m_lostReadings : m_lostEvents);
    clearPending();
    m_handOverTimer.stop();
    m_syncTimer.stop();
    if (!m_retryTimer.isActive())
        m_retryTimer.start();
    if (m_failing && reason == m_failureReason)
        return;
    m_failing = true;
    m_failureReason = reason;
    emit failingChanged(true, reason);
}

void Recorder::onSyncFailed(const QString &reason)
{
    if (m_enabled && !m_failing)
        fail(reason);
}
