// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "command_framer.h"
#include "conversation_log.h"
#include "flood_run.h"
#include "instrument.h"
#include "line_damage.h"
#include "sim_options.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <random>

class PtyPort;
class SymbolicLink;

// Plays the instrument on a pseudo-terminal: answers the monitor's commands, and misbehaves the
// way the options ask (late, damaged, noisy, unplugged, flooding, deaf, with a vanishing link).
class Simulator : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kGarbageTick{100};

    explicit Simulator(SimOptions options, QObject *parent = nullptr);
    ~Simulator() override;

    // Opens the first pseudo-terminal, sets the link and prints the "device:" line.
    bool start(QString &error);

private:
    struct PendingAnswer
    {
        std::chrono::steady_clock::time_point due;
        QByteArray bytes;
        LineDamage::Kind damage = LineDamage::Kind::None;
    };

    bool plugIn(QString &error);
    void unplug();
    void replug();
    void removeLink();
    void restoreLink();

    void onReceived(const QByteArray &bytes);
    void handleCommand(const QByteArray &command);
    void answer(const QList<QByteArray> &lines);
    void transmit(const QByteArray &bytes, LineDamage::Kind damage);
    void sendDueAnswers();
    void sendGarbage();
    void push();

    void startFlood();
    void feedFlood();
    void reportFloodWhenDrained();

    SimOptions m_options;
    ConversationLog m_log;
    Instrument m_instrument;
    CommandFramer m_framer;
    LineDamage m_damage;
    FloodRun m_flood;
    int m_floodChannel = 1;
    std::mt19937 m_garbageRandom;
    double m_garbageOwed = 0.0;

    std::unique_ptr<SymbolicLink> m_link;
    std::unique_ptr<PtyPort> m_port;

    std::deque<PendingAnswer> m_pendingAnswers;
    QTimer m_answerTimer;
    QTimer m_garbageTimer;
    QTimer m_pushTimer;
    QTimer m_unplugTimer;
    QTimer m_replugTimer;
    QTimer m_linkGoneTimer;
    QTimer m_linkBackTimer;
};
