// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "event/record_row.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class OlderReadings;
class QThread;
class ReadingHistory;

// Reads record files on a worker thread and merges their rows into a ReadingHistory, so that the
// trend shows what happened before this run without the window waiting for the disk. The file
// format belongs to the record; the loader only needs something that reads one file row by row.
class HistoryLoader : public QObject
{
    Q_OBJECT

public:
    using RowSink = std::function<void(const RecordRow &row)>;
    // Reads the file at `path` and calls `onRow` for each row it can read, skipping the lines it
    // cannot; stops early once `*cancel` is set. Returns false with a reason in `error` when the
    // file as a whole cannot be read. Called on the worker thread.
    using FileReader = std::function<bool(const QString &path, const RowSink &onRow, QString *error,
                                          const std::atomic_bool *cancel)>;

    HistoryLoader(ReadingHistory &history, FileReader reader, QObject *parent = nullptr);
    // Stops a load under way and waits for its thread; nothing of it is merged.
    ~HistoryLoader() override;

    // Reads `paths` in the background and merges their rows into the history when all are read.
    // A path that does not exist is passed over: a day without a record is no fault. Returns false
    // (and does nothing) while an earlier load is still running.
    bool load(const QStringList &paths);
    bool isLoading() const { return m_thread != nullptr; }

Q_SIGNALS:
    // The rows are in the history. `errors` holds one message per file that could not be read.
    void finished(const QStringList &errors);

private:
    void merge();

    ReadingHistory &m_history;
    FileReader m_reader;
    std::unique_ptr<QThread> m_thread;
    std::atomic_bool m_cancel{false};
    // Written by the worker thread only, read after it has finished.
    std::unique_ptr<OlderReadings> m_older;
    QStringList m_errors;
};
