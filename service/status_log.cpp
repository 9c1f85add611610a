// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "status_log.h"

#include <QDateTime>
#include <QTimeZone>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>

StatusLog::StatusLog(Sink sink, QObject *parent)
    : QObject(parent)
    , m_sink(std::move(sink))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_timer.setSingleShot(true);
    m_age.start();
    connect(&m_timer, &QTimer::timeout, this, &StatusLog::write);
}

QByteArray StatusLog::journalLine(QtMsgType type, QByteArrayView line)
{
    // The syslog priorities: critical 2, error 3, warning 4, info 6, debug 7.
    const char *priority = "<6>";
    switch (type) {
    case QtDebugMsg:
        priority = "<7>";
        break;
    case QtInfoMsg:
        priority = "<6>";
        break;
    case QtWarningMsg:
        priority = "<4>";
        break;
    case QtCriticalMsg:
        priority = "<3>";
        break;
    case QtFatalMsg:
        priority = "<2>";
        break;
    }
    return priority + line.toByteArray();
}

bool StatusLog::standardErrorIsJournal()
{
#ifdef Q_OS_UNIX
    // systemd names the stream it connected in JOURNAL_STREAM as "<device>:<inode>"; a stream
    // handed on to a child or redirected elsewhere no longer matches it.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const qsizetype colon = stream.indexOf(':');
    struct stat status = {};
    if (colon < 0 || fstat(STDERR_FILENO, &status) != 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    return deviceOk && inodeOk && device == qulonglong(status.st_dev) && inode == qulonglong(status.st_ino);
#else
    return false;
#endif
}

void StatusLog::writeToStandardErrorAs(QtMsgType type, const QString &line)
{
    static const bool toJournal = standardErrorIsJournal();
    QByteArray bytes = line.toLocal8Bit();
    if (toJournal)
        bytes = journalLine(type, bytes);
    bytes += '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString StatusLog::stamp() const
{
    return localStamp(m_clock());
}

void StatusLog::logQtMessages()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        writeToStandardErrorAs(type, localStamp(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char(' ') + message);
    });
}

QString StatusLog::localStamp(qint64 utcMs)
{
    // With the zone, Qt writes the offset, "+00:00" included: a local time without one cannot be
    // matched with other records, and "Z" would read as no local time at all.
    return QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::systemTimeZone()).toString(Qt::ISODateWithMs);
}

void StatusLog::note(const QString &text)
{
    flush();
    m_sink(stamp() + QLatin1Char(' ') + text);
}

void StatusLog::note(const QString &text, Priority priority)
{
    flush();
    const QString prefix = m_priorityPrefixes ? QStringLiteral("<%1>").arg(int(priority)) : QString();
    m_sink(prefix + stamp() + QLatin1Char(' ') + text);
}

void StatusLog::statusReported(const StatusReport &report)
{
    using Kind = StatusReport::Kind;
    if (report.colour)
        m_colour = *report.colour;
    switch (report.kind) {
    case Kind::SamplingCount:
    case Kind::SamplingPhase:
        return; // the cycle going round tells nothing new
    case Kind::InstrumentLine:
        m_instrumentLine = report.text.toString();
        m_instrumentLineWaits = true;
        ++m_instrumentLines;
        break;
    case Kind::Found:
        keep({report.text.toString(), {}, false});
        break;
    case Kind::Waiting:
    case Kind::Searching:
        keep({report.text.toString(), {}, true});
        break;
    case Kind::Alarm:
        keep({report.text.toString(), report.reason, true});
        break;
    }
    changed();
}

void StatusLog::showSettingsFileProblem(const QString &problem)
{
    if (!problem.isEmpty())
        note(problem);
}

void StatusLog::keep(const Line &line)
{
    // The status now says something else than the instrument's line that waited: that line is
    // no longer shown, and only counted.
    m_instrumentLineWaits = false;
    if (line.text == m_last.text && line.reason == m_last.reason)
        return;
    m_kept.append(line);
    m_last = line;
}

void StatusLog::changed()
{
    if (m_due)
        return;
    m_due = true;
    m_timer.start(0); // once the event that made the change is handled
}

void StatusLog::flush()
{
    if (m_due)
        write();
}

void StatusLog::write()
{
    m_timer.stop();
    m_due = false;
    for (const Line &line : std::exchange(m_kept, {}))
        writeLine(line, 0);

    // What remains is a line of the instrument as it is shown, if anything: written at once after
    // a quiet spell, else with the latest of a flood every kBusyInterval.
    if (!m_instrumentLineWaits)
        return;
    if (m_sinceWrite.isValid() && m_sinceWrite.elapsed() < kBusyInterval.count()) {
        m_due = true;
        m_timer.start(kBusyInterval - std::chrono::milliseconds(m_sinceWrite.elapsed()));
        return;
    }
    m_instrumentLineWaits = false;
    const Line line{m_instrumentLine, {}, m_colour == StatusColour::Wait || m_colour == StatusColour::Alarm};
    if (line.text == m_last.text && line.reason == m_last.reason)
        return;
    m_last = line;
    writeLine(line, std::max<qint64>(0, std::exchange(m_instrumentLines, 0) - 1));
}

bool StatusLog::isRepeat(const Line &line) const
{
    // An instrument found again is news however often it happens.
    if (!line.repeatsQuietly)
        return false;
    for (const Written &written : m_recent) {
        if (written.line.text == line.text && written.line.reason == line.reason
            && m_age.elapsed() - written.atMs < kRepeatInterval.count())
            return true;
    }
    return false;
}

void StatusLog::writeLine(const Line &line, qint64 notLogged)
{
    if (isRepeat(line))
        return;
    constexpr qsizetype kRecentLines = 4; // the round a search without an instrument goes
    m_recent.append({line, m_age.elapsed()});
    if (m_recent.size() > kRecentLines)
        m_recent.removeFirst();
    QString text = stamp() + QLatin1Char(' ') + line.text;
    if (!line.reason.isEmpty())
        text += QLatin1String(" (") + line.reason + QLatin1Char(')');
    // In a flood most lines go unwritten; say how many, so that nobody takes the log for all.
    if (notLogged > kFloodChanges)
        text += QStringLiteral(" [%1 lines before this one not logged]").arg(notLogged);
    m_sinceWrite.start();
    m_sink(text);
}
