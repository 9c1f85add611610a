// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "notice_throttle.h"

#include "alarm/alarm_texts.h"

#include <QStringList>

#include <algorithm>

namespace {

AlarmEvent::Kind kindOf(const AlarmRise &rise)
{
    return rise.side == AlarmSide::Low ? AlarmEvent::Kind::RaisedLow : AlarmEvent::Kind::RaisedHigh;
}

} // namespace

void NoticeThrottle::add(qint64 nowMs, const AlarmRise &rise)
{
    // Checked first, since the channel less one indexes m_lastNamedMs.
    if (!Channels::isValid(rise.channel))
        return;
    const std::optional<qint64> lastNamed = m_lastNamedMs[std::size_t(rise.channel - 1)];
    // For a channel named at 10000 ms, a rise at 69999 ms is dropped and one at 70000 ms is
    // gathered.
    if (lastNamed && nowMs - *lastNamed < kPerChannel.count())
        return;
    // Only the first rise of a channel within one gathering is kept.
    if (std::any_of(m_gathered.begin(), m_gathered.end(),
                    [&rise](const AlarmRise &gathered) { return gathered.channel == rise.channel; }))
        return;
    // The window counts from the first rise only, so later rises never delay the notice.
    if (m_gathered.empty())
        m_firstGatheredMs = nowMs;
    m_gathered.push_back(rise);
}

std::optional<qint64> NoticeThrottle::dueMs() const
{
    if (m_gathered.empty())
        return std::nullopt;
    return m_firstGatheredMs + kTogether.count();
}

std::optional<Notice> NoticeThrottle::take(qint64 nowMs)
{
    const std::optional<qint64> due = dueMs();
    if (!due || nowMs < *due)
        return std::nullopt;
    // Sorted by channel, so that the text does not depend on the order in which the rises came.
    std::sort(m_gathered.begin(), m_gathered.end(),
              [](const AlarmRise &a, const AlarmRise &b) { return a.channel < b.channel; });

    Notice notice;
    notice.priority = AlarmPriority::Warning;
    QStringList labels;
    QStringList lines;
    for (const AlarmRise &rise : m_gathered) {
        // The minute is counted from when the notice is made, not from when the alarm rose.
        m_lastNamedMs[std::size_t(rise.channel - 1)] = nowMs;
        if (rise.priority == AlarmPriority::Alarm)
            notice.priority = AlarmPriority::Alarm;
        labels << rise.label;
        lines << AlarmTexts::eventLine(rise.channel, rise.label, kindOf(rise), rise.value, rise.limit);
    }
    if (m_gathered.size() == 1) {
        const AlarmRise &rise = m_gathered.front();
        notice.summary = QStringLiteral("%1: %2").arg(rise.label, EventKinds::text(AlarmTexts::eventKind(kindOf(rise))));
    } else {
        // For example "3 alarms: Flow, Temp, Level"; the body holds one line per alarm in the same
        // order.
        notice.summary = QStringLiteral("%1 alarms: %2").arg(m_gathered.size()).arg(labels.join(QStringLiteral(", ")));
    }
    notice.body = lines.join(QLatin1Char('\n'));
    m_gathered.clear();
    return notice;
}
