// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "status_line_accessible.h"

#include <QLabel>

namespace {

constexpr char kStatusLineProperty[] = "monitorStatusLine";

QAccessibleInterface *makeInterface(const QString &, QObject *object)
{
    auto *label = qobject_cast<QLabel *>(object);
    if (!label || !label->property(kStatusLineProperty).toBool())
        return nullptr;
    return new StatusLineAccessible(label);
}

} // namespace

StatusLineAccessible::StatusLineAccessible(QLabel *label)
    : QAccessibleWidget(label, QAccessible::StatusBar)
{
}

QString StatusLineAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name)
        return static_cast<const QLabel *>(widget())->text();
    return QAccessibleWidget::text(type);
}

void StatusLineAccessible::adopt(QLabel *label)
{
    static const bool installed = [] {
        QAccessible::installFactory(&makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
    label->setProperty(kStatusLineProperty, true);
    // An interface made while the label was built describes a plain label; the next query makes
    // the status line's own.
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(label);
    if (existing && existing->role() != QAccessible::StatusBar)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}
