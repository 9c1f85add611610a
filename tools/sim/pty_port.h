// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// The instrument's end of the cable: the master side of a pseudo-terminal pair, whose slave
// device the monitor opens as its serial port.
//
// While no one has the slave open, the master reports a hang-up on every poll and fails every
// read, so watching it with a socket notifier would spin. The port therefore watches the master
// only while the slave is open, and otherwise looks every kPeerPollInterval whether someone has
// opened it. Nothing is written while the slave is closed: a real instrument talking into an
// unplugged cable is not heard, whereas a pseudo-terminal would keep the bytes and hand them to the
// next program that opens it.
class PtyPort : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPeerPollInterval{50};

    // A new pair in raw mode (no echo, no line-end translation), or nothing and an error text.
    static std::unique_ptr<PtyPort> open(QString &error);
    ~PtyPort() override;

    const QString &devicePath() const { return m_devicePath; }
    bool isPeerOpen() const { return m_peerOpen; }

    // Queues bytes for the reader and writes as much as it takes now. Gives false, and drops the
    // bytes, when no one has the device open.
    bool send(QByteArrayView bytes);
    qsizetype pendingBytes() const { return m_output.size() - m_outputStart; }

    // While set, wantsData() is emitted whenever the reader has taken nearly all queued bytes,
    // which lets a flood go exactly as fast as the reader.
    void setWantsData(bool wants);

    // An instrument that never reads: the master is never read, so what the other side writes
    // stays in the pseudo-terminal until it is full and the writer blocks. The hang-up of the
    // other side is then noticed by looking every kPeerPollInterval instead of by a failing read.
    void stopReading();

    // The longest time the reader kept a write waiting since the last reset.
    std::chrono::nanoseconds longestStall() const { return m_longestStall; }
    void resetStallRecord();

signals:
    void received(const QByteArray &bytes);
    void peerOpened();
    void peerClosed();
    void wantsData();
    void drained();

private:
    PtyPort(int masterFd, QString devicePath);

    void pollPeer();
    void readAvailable();
    void onWritable();
    void flush();
    void peerGone();
    void updateWriteNotifier();

    int m_masterFd = -1;
    QString m_devicePath;
    QSocketNotifier m_readNotifier;
    QSocketNotifier m_writeNotifier;
    QTimer m_peerPoll;
    bool m_peerOpen = false;
    bool m_reading = true;
    bool m_wantsData = false;
    QByteArray m_output;
    qsizetype m_outputStart = 0;
    std::optional<std::chrono::steady_clock::time_point> m_stalledSince;
    std::chrono::nanoseconds m_longestStall{0};
};
