// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "recorder.h"

#include "record_event.h"
#include "record_reader.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

QString Recorder::folderPath(const QString &directory, const QString &baseName)
{
    return QDir(directory).filePath(baseName + QLatin1String("-records"));
}

Recorder::Recorder(const QString &folder, const QTimeZone &zone, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_format(zone)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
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
    connect(&m_handOverTimer, &QTimer::timeout, this, &Recorder::onHandOverDue);
    connect(&m_syncTimer, &QTimer::timeout, this, &Recorder::onSyncDue);
    connect(&m_retryTimer, &QTimer::timeout, this, &Recorder::onRetryDue);
}

Recorder::~Recorder()
{
    if (m_enabled)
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
    m_enabled = false;
    m_handOverTimer.stop();
    m_syncTimer.stop();
    m_retryTimer.stop();
    m_lostReadings = 0;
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
    m_pendingReadingEnds.push_back(m_pending.size());
    rowAdded();
}

void Recorder::addEvent(qint64 utcMs, const QString &event, int channel, const QString &label)
{
    if (!m_enabled || !prepareRow(utcMs))
        return;
    if (channel < 0 || channel > RecordRowFormat::kChannelCount)
        channel = 0;
    m_format.appendEvent(m_pending, utcMs, event, channel, label);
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
    m_format.appendEvent(row, now, RecordEvent::recordResumed(m_lostReadings), 0, {});
    QString error = openFileFor(m_format.localDay(now));
    if (error.isEmpty() && m_file.write(row, &error) == row.size()) {
        m_failing = false;
        m_failureReason.clear();
        m_lostReadings = 0;
        m_retryTimer.stop();
        m_unsynced = true;
        if (!m_syncTimer.isActive())
            m_syncTimer.start();
        emit failingChanged(false, {});
        return;
    }
    fail(error, 0);
}

bool Recorder::flush()
{
    handOver();
    if (m_file.isOpen() && m_unsynced) {
        m_syncer.syncAndClose(m_file.duplicateHandle());
        m_unsynced = false;
    }
    return m_syncer.waitUntilIdle(kFlushWait) && !m_failing;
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
    // A reading counts as written only when its whole row, line end included, is in the file.
    const auto firstLost = std::upper_bound(m_pendingReadingEnds.cbegin(), m_pendingReadingEnds.cend(), written);
    const auto lost = qint64(m_pendingReadingEnds.cend() - firstLost);
    clearPending();
    fail(error, lost);
    return false;
}

QString Recorder::openFileFor(qint64 day)
{
    if (m_file.isOpen() && m_fileDay == day && m_file.stillAtPath())
        return {};
    // Another day, or the file or its folder was removed or replaced under us: writing on would
    // go nowhere, so the path is opened (and created) again.
    retireFile();
    const QString error = m_file.open(m_folder, recordFileName(RecordRowFormat::dateOfDay(day)));
    if (error.isEmpty())
        m_fileDay = day;
    return error;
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
    m_pendingReadingEnds.clear();
}

void Recorder::fail(const QString &reason, qint64 lostInBatch)
{
    retireFile();
    m_lostReadings += lostInBatch + qint64(m_pendingReadingEnds.size());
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
        fail(reason, 0);
}
