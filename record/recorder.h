// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "record_file.h"
#include "record_row_format.h"
#include "record_syncer.h"

#include "event/monitor_event.h"

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

// The record of readings and events on disk: one CSV file per local calendar day in one folder,
// each row filed under its own local date. Adding a row only formats it into memory, so the line
// path pays no system call per row: the rows are handed to the system in one write per batch
// within kHandOverDelay of the first of them, and a worker thread forces them to disk within
// kSyncDelay. When the files cannot be written the monitor goes on: readings and events are
// counted and dropped (memory stays bounded), failingChanged() tells why, and writing is retried
// every kRetryInterval; the first row written again says how many of each were lost. A lock in
// the folder keeps out a second recorder (another copy given the same folder) the same way.
class Recorder : public QObject
{
    Q_OBJECT

public:
    // The wall clock, in milliseconds since 1970-01-01 UTC: stamps the rows the recorder writes
    // on its own.
    using Clock = std::function<qint64()>;

    static constexpr std::chrono::milliseconds kHandOverDelay{200};
    static constexpr std::chrono::milliseconds kSyncDelay{2000};
    static constexpr std::chrono::milliseconds kRetryInterval{10000};
    // How long flush() waits for the disk unless told otherwise.
    static constexpr std::chrono::milliseconds kFlushWait{3000};
    // In a flood a batch is handed over as soon as it holds this much, which bounds the memory
    // and the size of one write.
    static constexpr qsizetype kBatchBytes = 1024 * 1024;
    // In the folder while a recorder writes there; hidden, as it is no day file.
    static constexpr QLatin1String kLockFileName{".recording.lock"};

    // Nothing is created before the first row. `zone` gives the local time and the day files.
    explicit Recorder(const QString &folder, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                      QObject *parent = nullptr);
    // Writes what is pending and waits up to kFlushWait for the disk, unless shutDown() came first.
    ~Recorder() override;

    void setClock(Clock clock);
    // How files are forced to disk: for tests that stand in for a disk that hangs.
    void setSync(RecordSyncer::Sync sync) { m_syncer.setSync(std::move(sync)); }

    // Off: nothing is written from now on (rows pending are written first) and a failure is
    // forgotten. On by default.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // A reading of channel 1 to 8 (others are ignored) at `utcMs`, under the channel's label at
    // that moment.
    void addReading(qint64 utcMs, int channel, const QString &label, float value);
    // An event at `utcMs`, under its channel's label at that moment when it is about one channel,
    // and then perhaps with the channel's value (an alarm's).
    void addEvent(qint64 utcMs, const MonitorEvent &event, const QString &label = {},
                  std::optional<float> value = std::nullopt);

    // Writes every pending row, forces the file to disk and waits for that at most `wait`. True
    // when everything is on disk.
    bool flush(std::chrono::milliseconds wait = kFlushWait);
    // For the end of the program: flush() within `wait`, and nothing waited for after it; a sync
    // that takes longer is left to the system. True when everything is on disk.
    bool shutDown(std::chrono::milliseconds wait);

    bool isFailing() const { return m_failing; }
    // Why the record cannot be written, for the user; empty while it works.
    const QString &failureReason() const { return m_failureReason; }
    // Readings and events dropped since writing failed.
    qint64 lostReadings() const { return m_lostReadings; }
    qint64 lostEvents() const { return m_lostEvents; }
    const QString &folder() const { return m_folder; }

    // The hand-over timer's tick: the pending rows go to the system in one write.
    void onHandOverDue();
    // The sync timer's tick: pending rows are handed over and the file is forced to disk.
    void onSyncDue();
    // The retry timer's tick while failing: try to write again.
    void onRetryDue();

signals:
    // Writing failed (with the reason), the reason changed, or writing works again (`failing`
    // false, empty reason).
    void failingChanged(bool failing, const QString &reason);

private:
    // Readings are dropped while failing; false then.
    bool prepareRow(qint64 utcMs);
    void rowAdded();
    bool handOver();
    QString openFileFor(qint64 day);
    // Empty once this recorder holds the folder, otherwise why not (`day` names the file to blame).
    QString lockFolder(qint64 day);
    void retireFile();
    void clearPending();
    void fail(const QString &reason);
    void onSyncFailed(const QString &reason);

    const QString m_folder;
    RecordRowFormat m_format;
    Clock m_clock;
    bool m_enabled = true;
    bool m_shutDown = false;

    struct PendingRow
    {
        qsizetype end; // in m_pending, line end included
        bool reading;
    };
    // Rows formatted but not yet written, all of one local day, and where each of them ends: a
    // write cut short keeps the whole rows it wrote and loses the rest.
    QByteArray m_pending;
    std::vector<PendingRow> m_pendingRows;
    qint64 m_pendingDay = 0;

    // Taken before the first day file is opened, held while enabled.
    QLockFile m_folderLock;
    RecordFile m_file;
    qint64 m_fileDay = 0;
    bool m_unsynced = false;

    bool m_failing = false;
    QString m_failureReason;
    qint64 m_lostReadings = 0;
    qint64 m_lostEvents = 0;

    QTimer m_handOverTimer;
    QTimer m_syncTimer;
    QTimer m_retryTimer;
    // Declared last, so it stops (bounded) before anything it reports to goes.
    RecordSyncer m_syncer;
};
