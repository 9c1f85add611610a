// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "acquisition/monitor_view.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

// The monitor's status as log lines instead of a window, for a monitor that runs as a service: one
// line per change of the status, with its local time in ISO 8601 and, for an alarm, the reason,
// e.g. "2026-12-13T14:03:05.123+01:00 Found: KVD7351". The log reads each change by its kind
// (StatusReport). Waiting, searching, found and alarms are always written, in order; the lines
// the instrument sends, which are shown as they come, are written at most every kBusyInterval in
// a flood, with the count of those not written, so that the log (journald) stays readable and
// cheap. The sampling cycle, whose count changes every second and tells nothing new, is left
// out, and so is a search status or an alarm that repeats one of the last few within
// kRepeatInterval (a search for an instrument that is not there goes round "Searching for uc
// code...", its error and "No response!" for ever).
class StatusLog : public QObject, public MonitorView
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kBusyInterval{200};
    static constexpr std::chrono::milliseconds kRepeatInterval{10 * 60 * 1000};
    // More changes than this between two lines are a flood worth a word.
    static constexpr qint64 kFloodChanges = 10;

    using Clock = std::function<qint64()>; // milliseconds since 1970 UTC
    using Sink = std::function<void(const QString &line)>;

    // The syslog priority of a line that must stand out from the rest (an alarm's).
    enum class Priority { Error = 3, Warning = 4 };

    explicit StatusLog(Sink sink = writeToStandardError, QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    // A line of its own, stamped like the status lines (the record failing, the broker link).
    void note(const QString &text);
    // A line with a priority: when standard error goes to the journal, the line starts with the
    // priority's "<3>" or "<4>", which the journal keeps as the priority and takes off the text.
    void note(const QString &text, Priority priority);
    // Whether priorities are written as prefixes; by default when standard error is the journal.
    void setPriorityPrefixes(bool on) { m_priorityPrefixes = on; }
    // Whether standard error is the stream systemd set up for the journal (JOURNAL_STREAM names
    // its device and inode).
    static bool standardErrorIsJournal();
    // Writes a change still held back by the pacing.
    void flush();

    // A line to standard error. Where that is the journal, the line starts with the syslog
    // priority of `type` ("<4>" for a warning), which journald takes as the line's priority.
    static void writeToStandardError(const QString &line) { writeToStandardErrorAs(QtInfoMsg, line); }
    static void writeToStandardErrorAs(QtMsgType type, const QString &line);
    // `line` as the journal takes it: its syslog priority in front.
    static QByteArray journalLine(QtMsgType type, QByteArrayView line);
    // The local time of a moment with its offset: "2026-12-13T14:03:05.123+01:00".
    static QString localStamp(qint64 utcMs);
    // Qt's own messages (the publisher's warnings, say) as log lines of the same form, each with
    // the priority of its type.
    static void logQtMessages();

    // MonitorView: the log reads the reports, not the parts shown.
    void setStatusText(QStringView) override {}
    void setStatusColour(StatusColour) override {}
    void setStatusDetail(const QString &) override {}
    void statusReported(const StatusReport &report) override;
    void setDeviceCode(const QString &) override {}
    void setChannelText(int, QStringView) override {}
    void setChannelStale(int, bool) override {}
    void setInputEnabled(bool) override {}
    void showSettings(const SettingsRecord &) override {}
    void showSettingsFileProblem(const QString &problem) override;

private:
    struct Line
    {
        QString text;
        QString reason; // an alarm's
        // Said while searching or in alarm: left out when it repeats (see kRepeatInterval).
        bool repeatsQuietly = false;
    };

    void keep(const Line &line);
    void changed();
    void write();
    void writeLine(const Line &line, qint64 notLogged);
    bool isRepeat(const Line &line) const;
    QString stamp() const;

    Sink m_sink;
    Clock m_clock;
    bool m_priorityPrefixes = standardErrorIsJournal();
    QList<Line> m_kept;         // statuses to be written, in order
    Line m_last;                // the last status kept or instrument line written
    QString m_instrumentLine;   // the instrument's line shown now, while it waits its turn
    bool m_instrumentLineWaits = false;
    qint64 m_instrumentLines = 0; // shown since the last one written
    StatusColour m_colour = StatusColour::Wait; // as the last report that set one left it
    bool m_due = false;
    QElapsedTimer m_sinceWrite;
    QTimer m_timer;
    QElapsedTimer m_age;
    struct Written
    {
        Line line;
        qint64 atMs;
    };
    QList<Written> m_recent; // the last lines written, for telling repeats
};
