// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "status_log.h"

#include <QDateTime>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>

StatusLog::StatusLog(Sink sink, QObject *parent)
    : QObject(parent)
    , m_sink(std::move(sink))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_timer.setSingleShot(true);
    m_age.start();
    connect(&m_timer, &QTimer::timeout, this, &StatusLog::write);
}

void StatusLog::writeToStandardError(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString StatusLog::stamp() const
{
    return localStamp(m_clock());
}

void StatusLog::logQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        writeToStandardError(localStamp(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char(' ') + message);
    });
}

QString StatusLog::localStamp(qint64 utcMs)
{
    // The local time with its offset, "+00:00" included: a local time without one cannot be
    // matched with other records, and "Z" would read as no local time at all.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs);
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int magnitude = std::abs(offsetMinutes);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
           + QLatin1Char(offsetMinutes < 0 ? '-' : '+')
           + QStringLiteral("%1:%2").arg(magnitude / 60, 2, 10, QLatin1Char('0')).arg(magnitude % 60, 2, 10, QLatin1Char('0'));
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

StatusLog::Line StatusLog::current() const
{
    return {m_text, m_colour == StatusColour::Alarm ? m_detail : QString(), m_colour};
}

bool StatusLog::isNews(const Line &line) const
{
    return !line.text.startsWith(QLatin1String("STime:")) && (line.text != m_last.text || line.detail != m_last.detail);
}

void StatusLog::keep()
{
    const Line line = current();
    if (!isNews(line))
        return;
    m_kept.append(line);
    m_last = line;
}

void StatusLog::setStatusText(QStringView text)
{
    if (m_holdingColoured) {
        keep(); // the coloured status is complete: its reason came with it, before this text
        m_holdingColoured = false;
    }
    m_text = text.toString();
    ++m_textChanges;
    // A colour set just before a text belongs to it ("No response!" on light red).
    m_holdingColoured = std::exchange(m_colourSet, false);
    changed();
}

void StatusLog::setStatusColour(StatusColour colour)
{
    if (m_holdingColoured) {
        keep(); // the coloured status is complete: the next one starts
        m_holdingColoured = false;
    }
    m_colour = colour;
    if (colour != StatusColour::Alarm)
        m_detail.clear();
    // The colour belongs to the text that comes next ("No response!" on light red).
    m_colourSet = true;
    changed();
}

void StatusLog::setStatusDetail(const QString &detail)
{
    m_detail = detail;
    changed();
}

void StatusLog::showSettingsFileProblem(const QString &problem)
{
    if (!problem.isEmpty())
        note(problem);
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
    m_colourSet = false;
    if (m_holdingColoured) {
        keep();
        m_holdingColoured = false;
    }
    for (const Line &line : std::exchange(m_kept, {})) {
        writeLine(line, 0);
        m_textChanges = std::max<qint64>(0, m_textChanges - 1);
    }

    // What remains is a line of the instrument as it is shown, if anything: written at once after
    // a quiet spell, else with the latest of a flood every kBusyInterval.
    const Line line = current();
    if (!isNews(line))
        return;
    if (m_sinceWrite.isValid() && m_sinceWrite.elapsed() < kBusyInterval.count()) {
        m_due = true;
        m_timer.start(kBusyInterval - std::chrono::milliseconds(m_sinceWrite.elapsed()));
        return;
    }
    m_last = line;
    writeLine(line, std::max<qint64>(0, std::exchange(m_textChanges, 0) - 1));
}

bool StatusLog::isRepeat(const Line &line) const
{
    // An instrument found again is news however often it happens.
    if (line.colour != StatusColour::Wait && line.colour != StatusColour::Alarm)
        return false;
    for (const Written &written : m_recent) {
        if (written.line.text == line.text && written.line.detail == line.detail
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
    if (!line.detail.isEmpty())
        text += QLatin1String(" (") + line.detail + QLatin1Char(')');
    // In a flood most lines go unwritten; say how many, so that nobody takes the log for all.
    if (notLogged > kFloodChanges)
        text += QStringLiteral(" [%1 lines before this one not logged]").arg(notLogged);
    m_sinceWrite.start();
    m_sink(text);
}
