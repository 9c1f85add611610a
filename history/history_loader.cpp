// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "history_loader.h"

#include "older_readings.h"
#include "reading_history.h"

#include <QFileInfo>
#include <QThread>

HistoryLoader::HistoryLoader(ReadingHistory &history, FileReader reader, QObject *parent)
    : QObject(parent)
    , m_history(history)
    , m_reader(std::move(reader))
{
}

// Setting the cancel flag makes the worker stop before its next file and is handed to the reader
// too, so the wait is short. The thread must be finished before m_older and the lists it writes
// are destroyed.
HistoryLoader::~HistoryLoader()
{
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
    }
}

bool HistoryLoader::load(const QStringList &paths)
{
    // The worker owns m_older, m_errors and m_readNow until merge() runs, so a second load must
    // not start while one is under way.
    if (m_thread)
        return false;
    m_cancel = false;
    m_errors.clear();
    m_readNow.clear();
    QStringList unread;
    for (const QString &path : paths) {
        // Files that an earlier load read whole are skipped, and so are repeats within `paths`. A
        // file whose read failed is not in m_readWhole, so the next load tries it again.
        if (!m_readWhole.contains(path) && !unread.contains(path))
            unread.append(path);
    }
    m_older = std::make_unique<OlderReadings>(m_history.liveSinceUtcMs());
    m_thread.reset(QThread::create([this, paths = std::move(unread)] {
        const RowSink gather = [this](const RecordRow &row) { m_older->add(row); };
        for (const QString &path : paths) {
            if (m_cancel)
                return;
            if (!QFileInfo::exists(path))
                continue;
            // Each file is marked as a new part before its rows arrive. Its rows are thinned once
            // it ends, even after a failed read, so rows given before the failure are thinned as
            // well.
            m_older->startFile();
            QString error;
            if (m_reader(path, gather, &error, &m_cancel))
                m_readNow.append(path);
            else
                m_errors.append(QFileInfo(path).fileName() + QLatin1String(": ") + error);
            m_older->thinNewest();
        }
        m_older->finish();
    }));
    // Emitted on the worker thread, handled on this object's.
    connect(m_thread.get(), &QThread::finished, this, &HistoryLoader::merge);
    m_thread->start(QThread::LowPriority);
    return true;
}

void HistoryLoader::merge()
{
    m_thread->wait(); // `finished` comes just before the thread's very end
    m_thread.reset();
    // Moving the gathered readings into a local frees them as soon as merge() returns.
    const std::unique_ptr<OlderReadings> older = std::move(m_older);
    m_history.mergeOlder(*older);
    // Only files read without error are remembered, so a later load skips them.
    for (const QString &path : std::as_const(m_readNow))
        m_readWhole.insert(path);
    Q_EMIT finished(m_errors);
}
