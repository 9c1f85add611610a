// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "record_syncer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Outlives the syncer when its thread is left behind in a sync that does not return.
struct RecordSyncer::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<RecordFile::NativeHandle> jobs;
    bool busy = false;
    bool stopping = false;
    bool finished = false;
    FailureHandler onFailure;
    Sync sync = &RecordFile::syncAndClose;
};

RecordSyncer::RecordSyncer(FailureHandler onFailure)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->onFailure = std::move(onFailure);
    std::thread([shared = m_shared] { run(shared); }).detach();
}

RecordSyncer::~RecordSyncer()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->onFailure = nullptr;
    m_shared->stopping = true;
    m_shared->wake.notify_one();
    // The thread is detached from the start: it owns its share of the state, so leaving it in a
    // sync that hangs (a network folder gone away) costs nothing but that thread.
    if (m_waitOnStop)
        m_shared->done.wait_for(lock, kStopWait, [this] { return m_shared->finished; });
}

void RecordSyncer::setSync(Sync sync)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->sync = std::move(sync);
}

void RecordSyncer::syncAndClose(RecordFile::NativeHandle handle)
{
    if (handle == RecordFile::kNoHandle)
        return;
    const std::lock_guard lock(m_shared->mutex);
    m_shared->jobs.push_back(handle);
    m_shared->wake.notify_one();
}

bool RecordSyncer::hasWaitingJob() const
{
    const std::lock_guard lock(m_shared->mutex);
    return !m_shared->jobs.empty();
}

bool RecordSyncer::waitUntilIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->done.wait_for(lock, timeout, [this] { return m_shared->jobs.empty() && !m_shared->busy; });
}

void RecordSyncer::run(const std::shared_ptr<Shared> &shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
        if (shared->jobs.empty())
            break; // stopping, and nothing left to sync
        const RecordFile::NativeHandle handle = shared->jobs.front();
        shared->jobs.pop_front();
        shared->busy = true;
        const Sync sync = shared->sync;
        lock.unlock();
        const QString error = sync(handle);
        lock.lock();
        shared->busy = false;
        if (!error.isEmpty() && shared->onFailure)
            shared->onFailure(error);
        shared->done.notify_all();
    }
    shared->finished = true;
    shared->done.notify_all();
}
