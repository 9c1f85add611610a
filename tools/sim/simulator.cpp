// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "simulator.h"

#include "pty_port.h"
#include "symbolic_link.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// Garbage and damage draw from their own streams so that switching them on does not change the
// readings.
constexpr quint32 kGarbageStream = 0xc2b2ae35u;

// Garbage is not piled up without end while the reader is not reading.
constexpr qsizetype kGarbageBacklog = 4096;

// Big enough to keep the pseudo-terminal full, small enough to keep answers to commands prompt
// while a flood runs.
constexpr qsizetype kFloodBatchBytes = 16 * 1024;

// Scripts read these lines from standard output while the simulator keeps running.
void printLine(const QByteArray &line)
{
    // Pushes the line out at once with fflush: when standard output is a pipe it is fully
    // buffered, and a script waiting for "device:" would otherwise see nothing until the process
    // ends.
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// m_options is the first member, so it is already initialised from the moved-in options when the
// later members read it. XORing the seed with kGarbageStream gives the garbage a sequence of its
// own.
Simulator::Simulator(SimOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_log(m_options.quiet)
    , m_instrument(m_options.name, m_options.units, m_options.lowercase, m_options.seed, m_options.counting)
    , m_damage(m_options.brokenPercent, m_options.seed)
    , m_flood(m_options.floodLines)
    , m_garbageRandom(m_options.seed ^ kGarbageStream)
{
    // Scripted channels are set before any reading can be taken, so the first reading already uses
    // `start`.
    for (const SimOptions::ScriptedValue &scripted : std::as_const(m_options.scriptedValues))
        m_instrument.scriptChannel(scripted.channel, scripted.start, scripted.stepPerReading);
    // Single-shot: sendDueAnswers arms it again for the next queued answer, so it fires only when
    // something is due.
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_answerTimer, &QTimer::timeout, this, &Simulator::sendDueAnswers);

    // Repeats every kGarbageTick; sendGarbage turns the bytes-per-second rate into a count for
    // each tick.
    m_garbageTimer.setInterval(kGarbageTick);
    connect(&m_garbageTimer, &QTimer::timeout, this, &Simulator::sendGarbage);

    // Precise, so that the readings keep their rhythm as a firmware's timer would.
    m_pushTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pushTimer, &QTimer::timeout, this, &Simulator::push);

    // The cable and link faults each fire once. replug is armed only from unplug, and restoreLink
    // only from removeLink.
    m_unplugTimer.setSingleShot(true);
    connect(&m_unplugTimer, &QTimer::timeout, this, &Simulator::unplug);
    m_replugTimer.setSingleShot(true);
    connect(&m_replugTimer, &QTimer::timeout, this, &Simulator::replug);
    m_linkGoneTimer.setSingleShot(true);
    connect(&m_linkGoneTimer, &QTimer::timeout, this, &Simulator::removeLink);
    m_linkBackTimer.setSingleShot(true);
    connect(&m_linkBackTimer, &QTimer::timeout, this, &Simulator::restoreLink);
}

Simulator::~Simulator() = default;

bool Simulator::start(QString &error)
{
    // Without a link path, m_link stays null and every link step below is skipped.
    if (!m_options.linkPath.isEmpty())
        m_link = std::make_unique<SymbolicLink>(m_options.linkPath);
    // On failure no timer has been started yet, so nothing fires after start returns false.
    if (!plugIn(error))
        return false;
    if (m_options.garbageBytesPerSecond > 0.0)
        m_garbageTimer.start();
    if (m_options.pushEvery)
        m_pushTimer.start(*m_options.pushEvery);
    if (m_options.unplugAfter)
        m_unplugTimer.start(*m_options.unplugAfter);
    if (m_options.linkGoneAfter)
        m_linkGoneTimer.start(*m_options.linkGoneAfter);
    // Started only after plugIn, so the new port is told at once that the flood wants to write.
    if (m_options.flood == SimOptions::Flood::Immediately)
        startFlood();
    return true;
}

bool Simulator::plugIn(QString &error)
{
    // Each call opens a new pseudo-terminal. If pointing the link fails, the new port is destroyed
    // on return and m_port is left as it was.
    std::unique_ptr<PtyPort> port = PtyPort::open(error);
    if (!port)
        return false;
    if (m_link && !m_link->pointTo(port->devicePath(), error))
        return false;

    m_port = std::move(port);
    if (m_options.neverRead)
        m_port->stopReading();
    // A fresh framer, so half a command received before an unplug is not joined to the first bytes
    // on the new port.
    m_framer = CommandFramer{};
    // The path is captured by value, so the peer lambdas keep naming this port even after it is
    // replaced.
    const QString device = m_port->devicePath();
    connect(m_port.get(), &PtyPort::received, this, &Simulator::onReceived);
    connect(m_port.get(), &PtyPort::peerOpened, this,
            [this, device] { m_log.event(QStringLiteral("peer opened %1").arg(device)); });
    connect(m_port.get(), &PtyPort::peerClosed, this,
            [this, device] { m_log.event(QStringLiteral("peer closed %1").arg(device)); });
    connect(m_port.get(), &PtyPort::wantsData, this, &Simulator::feedFlood);
    connect(m_port.get(), &PtyPort::drained, this, &Simulator::reportFloodWhenDrained);
    // A flood that was running when the cable was pulled carries on over the new port, with its
    // stall record started afresh.
    if (m_flood.state() == FloodRun::State::Running) {
        m_port->resetStallRecord();
        m_port->setWantsData(true);
    }

    // Printed on every plug-in, replug included, so a script learns each new device name.
    printLine("device: " + QFile::encodeName(device));
    m_log.event(m_link ? QStringLiteral("instrument on %1, linked from %2").arg(device, m_link->path())
                       : QStringLiteral("instrument on %1").arg(device));
    return true;
}

void Simulator::unplug()
{
    // The path is read before the reset destroys the port.
    const QString device = m_port->devicePath();
    m_log.event(QStringLiteral("cable pulled: %1 closed").arg(device));
    // m_port is null from here until a replug. transmit, push, sendGarbage, restoreLink and the
    // flood functions all check for that.
    m_port.reset();
    if (m_link) {
        // A user's link to an adapter stays when the adapter goes and leads nowhere; without it
        // the monitor would take the built-in port of that number. The old name is not kept as
        // the target: the next pseudo-terminal of anyone (a terminal window, say) may get it.
        QString error;
        // If re-pointing fails, m_target still names the old device, so remove() deletes the link
        // only while it points there.
        if (!m_link->pointTo(device + QStringLiteral(" (unplugged)"), error)) {
            m_log.error(error);
            m_link->remove();
        }
    }
    // Without --replug-after style timing, the instrument stays unplugged for the rest of the run.
    if (m_options.replugAfter)
        m_replugTimer.start(*m_options.replugAfter);
}

void Simulator::replug()
{
    QString error;
    // If the port cannot be reopened, the event loop ends with exit code 1.
    if (!plugIn(error)) {
        m_log.error(QStringLiteral("cannot plug the cable in again: %1").arg(error));
        QCoreApplication::exit(1);
    }
}

void Simulator::removeLink()
{
    // Only the name goes; the device stays open and answering, so whoever has it open notices
    // nothing, and whoever opens the link meanwhile finds nothing there.
    if (!m_link)
        return;
    m_link->remove();
    m_log.event(QStringLiteral("link %1 removed").arg(m_link->path()));
    if (m_options.linkBackAfter)
        m_linkBackTimer.start(*m_options.linkBackAfter);
}

void Simulator::restoreLink()
{
    // If the cable is pulled at that moment, the link stays away and no timer brings it back
    // later.
    if (!m_link || !m_port)
        return;
    QString error;
    if (!m_link->pointTo(m_port->devicePath(), error)) {
        m_log.error(QStringLiteral("cannot make the link again: %1").arg(error));
        // Return so that no success is logged after the exit has been requested.
        QCoreApplication::exit(1);
        return;
    }
    m_log.event(QStringLiteral("link %1 back to %2").arg(m_link->path(), m_port->devicePath()));
}

void Simulator::onReceived(const QByteArray &bytes)
{
    // One chunk may complete no command or several; they are handled in the order they arrived.
    for (const QByteArray &command : m_framer.feed(bytes))
        handleCommand(command);
}

void Simulator::handleCommand(const QByteArray &command)
{
    const Instrument::Reply reply = m_instrument.handle(command);
    // An unknown command gets no answer and cannot trigger a flood.
    if (reply.command == Instrument::Command::Unknown) {
        m_log.received(command, "unknown, ignored");
        return;
    }
    if (m_options.silent) {
        // The "not answered" note is logged only when there were lines to withhold. Returning here
        // also means an AfterFirstSample flood never starts while silent.
        m_log.received(command, reply.lines.isEmpty() ? QByteArrayView{} : "silent, not answered");
        return;
    }
    m_log.received(command);
    answer(reply.lines);

    // The flood starts only after the sample's answer has been sent or queued. Later samples find
    // the flood no longer Waiting and change nothing.
    if (reply.command == Instrument::Command::Sample && m_options.flood == SimOptions::Flood::AfterFirstSample)
        startFlood();
}

void Simulator::answer(const QList<QByteArray> &lines)
{
    // Every line of one reply shares a single due time, computed once before the loop.
    const auto due = std::chrono::steady_clock::now() + m_options.answerDelay;
    for (const QByteArray &line : lines) {
        QByteArray bytes = line + '\r';
        // Damage is applied when a line is queued, not when it is sent, so its random draws follow
        // the order of the lines whatever the delay.
        const LineDamage::Kind damage = m_damage.apply(bytes);
        if (m_options.answerDelay.count() == 0)
            transmit(bytes, damage);
        else
            m_pendingAnswers.push_back({due, std::move(bytes), damage});
    }
    // While the timer is active, its timeout will send these lines. Otherwise this call sends
    // whatever is already due and arms the timer for the rest.
    if (!m_pendingAnswers.empty() && !m_answerTimer.isActive())
        sendDueAnswers();
}

void Simulator::transmit(const QByteArray &bytes, LineDamage::Kind damage)
{
    // A failed send, or a missing port, is logged as undelivered and the line is dropped for good.
    if (m_port && m_port->send(bytes))
        m_log.sent(bytes, LineDamage::describe(damage));
    else
        m_log.sent(bytes, "not delivered: the device is not open");
}

void Simulator::sendDueAnswers()
{
    const auto now = std::chrono::steady_clock::now();
    // The delay is fixed and the clock is monotonic, so the queue is in due order and only its
    // front needs checking.
    while (!m_pendingAnswers.empty() && m_pendingAnswers.front().due <= now) {
        transmit(m_pendingAnswers.front().bytes, m_pendingAnswers.front().damage);
        m_pendingAnswers.pop_front();
    }
    if (!m_pendingAnswers.empty())
        m_answerTimer.start(std::chrono::ceil<std::chrono::milliseconds>(m_pendingAnswers.front().due - now));
}

void Simulator::sendGarbage()
{
    // The debt is cleared while nobody listens, so no burst of saved-up bytes arrives when a peer
    // opens.
    if (!m_port || !m_port->isPeerOpen()) {
        m_garbageOwed = 0.0;
        return;
    }
    // The fraction carries over: at 25 bytes/s each tick owes 2.5, so the ticks send 2, 3, 2, 3
    // bytes.
    m_garbageOwed += m_options.garbageBytesPerSecond * std::chrono::duration<double>(kGarbageTick).count();
    const auto count = qsizetype(m_garbageOwed);
    m_garbageOwed -= double(count);
    // When more than kGarbageBacklog bytes are still pending, this tick's bytes are dropped rather
    // than kept owed.
    if (count == 0 || m_port->pendingBytes() > kGarbageBacklog)
        return;

    QByteArray garbage(count, Qt::Uninitialized);
    std::uniform_int_distribution<int> byte(0, 255);
    for (char &c : garbage)
        c = char(byte(m_garbageRandom));
    m_port->send(garbage);
}

void Simulator::push()
{
    // Nobody listens on a closed line: a reading pushed then would be lost before anyone saw it,
    // so none is taken.
    if (!m_port || !m_port->isPeerOpen())
        return;
    // Pushed readings go through answer, so they get the same delay and damage as requested ones.
    answer(m_instrument.sample());
}

void Simulator::startFlood()
{
    // Only a Waiting run starts, so a second trigger, or one after the run, does nothing.
    if (m_flood.state() != FloodRun::State::Waiting)
        return;
    m_flood.start();
    m_log.event(QStringLiteral("flood started"));
    // With no port open now, plugIn asks for data once a port appears, because the state is then
    // Running.
    if (m_port) {
        m_port->resetStallRecord();
        m_port->setWantsData(true);
    }
}

void Simulator::feedFlood()
{
    if (m_flood.state() != FloodRun::State::Running || !m_port)
        return;

    QByteArray batch;
    // The extra 64 bytes are slack for the last line, which may go past kFloodBatchBytes.
    batch.reserve(kFloodBatchBytes + 64);
    qint64 lines = 0;
    const qint64 remaining = m_flood.remainingLines();
    // Stops at the first line that takes the batch to 16 KiB or beyond, or when the run's
    // remaining lines are used up.
    while (batch.size() < kFloodBatchBytes && lines < remaining) {
        QByteArray line;
        if (m_options.floodLine == SimOptions::FloodLine::Identity) {
            line = m_instrument.identityLine() + '\r';
        } else {
            line = m_instrument.channelLine(m_floodChannel) + '\r';
            // Advances by one and wraps from kChannelCount back to 1.
            m_floodChannel = m_floodChannel % ChannelModel::kChannelCount + 1;
        }
        // The damage kind is dropped here because flood lines are not logged one by one.
        m_damage.apply(line);
        batch += line;
        ++lines;
    }
    m_flood.record(lines, batch.size());
    // Once the run leaves Running, the port stops asking for data before this last batch goes out.
    if (m_flood.state() != FloodRun::State::Running)
        m_port->setWantsData(false);
    m_port->send(batch);
    // Checked at once in case the send has already drained. Otherwise the port's drained signal
    // calls this later.
    reportFloodWhenDrained();
}

void Simulator::reportFloodWhenDrained()
{
    // The summary is printed only after every flood line is queued and the port holds no unsent
    // bytes.
    if (m_flood.state() != FloodRun::State::AllQueued || !m_port || m_port->pendingBytes() > 0)
        return;
    const QByteArray summary = m_flood.report(m_port->longestStall());
    printLine(summary);
    m_log.event(QString::fromLatin1(summary));
}
