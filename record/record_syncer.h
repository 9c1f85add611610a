// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "record_file.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Forces record files to disk on a thread of its own, so that a sync that takes seconds (a busy
// disk, a memory stick) never holds up the thread that hands rows to the system. Each job is a
// handle of its own (a duplicate, or a file the recorder is done with) that is synced, then
// closed; the recorder can close or reopen its file meanwhile.
class RecordSyncer
{
public:
    using FailureHandler = std::function<void(const QString &reason)>;
    // Forces a handle to disk and closes it: empty on success, otherwise the reason.
    using Sync = std::function<QString(RecordFile::NativeHandle handle)>;

    // `onFailure` is called on the worker thread when a sync fails; it must only pass the reason
    // on (e.g. post it to the owner's thread). It is never called once the destructor has begun.
    explicit RecordSyncer(FailureHandler onFailure);
    RecordSyncer(const RecordSyncer &) = delete;
    RecordSyncer &operator=(const RecordSyncer &) = delete;
    // Waits up to kStopWait for the jobs in hand (not at all after leaveBehind()); a thread stuck
    // in a sync beyond that is left to finish on its own, without reporting to anyone.
    ~RecordSyncer();

    static constexpr std::chrono::milliseconds kStopWait{3000};

    // Syncs and closes `handle` after the jobs queued before it. Takes ownership.
    void syncAndClose(RecordFile::NativeHandle handle);
    // True while a job waits that has not started: a new periodic sync would add nothing.
    bool hasWaitingJob() const;
    // Waits until every queued job is done, at most `timeout`. True when they are.
    bool waitUntilIdle(std::chrono::milliseconds timeout);
    // The jobs in hand are left to the thread when the syncer goes: shutdown has waited for them
    // as long as it may.
    void leaveBehind() { m_waitOnStop = false; }

    // How jobs are forced to disk; RecordFile::syncAndClose unless a test stands in for the disk.
    void setSync(Sync sync);

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared> &shared);

    std::shared_ptr<Shared> m_shared;
    bool m_waitOnStop = true;
};
