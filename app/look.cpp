// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "look.h"

#include <QFontDatabase>

namespace Look {

namespace {

// The installed family for `drawnWith`: itself, else the first installed stand-in. Looked up in
// the list of families rather than one by one, since asking for a missing family sends Qt through
// fontconfig's substitution rules.
QString installedFamily(const char *drawnWith)
{
    const QStringList installed = QFontDatabase::families();
    for (const char *family : {drawnWith, "Liberation Sans", "Arimo", "Arial", "DejaVu Sans"}) {
        if (installed.contains(QLatin1String(family), Qt::CaseInsensitive))
            return QString::fromLatin1(family);
    }
    return QString::fromLatin1(drawnWith); // Qt's own fallback then picks a face
}

} // namespace

QFont font(Face face, qreal pointSize, bool bold)
{
    static const QString sansSerif = installedFamily("MS Sans Serif");
    static const QString arial = installedFamily("Arial");
    QFont f(face == Face::Arial ? arial : sansSerif);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

} // namespace Look
