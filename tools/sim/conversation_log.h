// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArrayView>
#include <QString>

// The conversation on standard error, one timestamped line per command, answer or event, so a
// person can watch what the monitor and the instrument say to each other:
//   12:03:04.512 <- I?
//   12:03:04.512 -> KVD7351
//   12:03:09.100 -- peer closed /dev/pts/5
// Bytes outside printable ASCII are shown as \xNN; the carriage return that ends an answer is not
// shown. Errors are reported even when the log is off.
class ConversationLog
{
public:
    explicit ConversationLog(bool quiet);

    void received(QByteArrayView command, QByteArrayView note = {}) const;
    void sent(QByteArrayView bytes, QByteArrayView note = {}) const;
    void event(const QString &text) const;
    void error(const QString &text) const;

private:
    void write(QByteArrayView direction, QByteArrayView text) const;

    bool m_quiet = false;
};
