// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "history/history_point.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QTest>

#include <vector>

// Points as a test writes and compares them: a break equals any break at the same time.
using PointList = QList<HistoryPoint>;

inline bool operator==(const HistoryPoint &a, const HistoryPoint &b)
{
    return a.utcMs == b.utcMs && (a.isBreak() ? b.isBreak() : a.value == b.value);
}

inline PointList pointList(const std::vector<HistoryPoint> &points)
{
    return PointList(points.begin(), points.end());
}

inline HistoryPoint gap(qint64 utcMs)
{
    return HistoryPoint::lineBreak(utcMs);
}

// Shown where a comparison fails: "1797163200000:4.5", or ":gap" for a break.
inline char *toString(const HistoryPoint &point)
{
    const QByteArray text = QByteArray::number(point.utcMs) + ':'
        + (point.isBreak() ? QByteArray("gap") : QByteArray::number(double(point.value)));
    return qstrdup(text.constData());
}


Q_DECLARE_METATYPE(PointList)
