// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "usb_instance_id.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

std::optional<quint16> hexAfter(const QString &text, QLatin1StringView key)
{
    static const QRegularExpression anyKey(QStringLiteral("(VID|PID)_([0-9A-F]{4})"), QRegularExpression::CaseInsensitiveOption);
    for (QRegularExpressionMatchIterator matches = anyKey.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        if (match.captured(1).compare(key, Qt::CaseInsensitive) == 0)
            return quint16(match.captured(2).toUInt(nullptr, 16));
    }
    return std::nullopt;
}

} // namespace

UsbInstanceId UsbInstanceId::parse(const QString &instanceId)
{
    UsbInstanceId id;
    id.vendorId = hexAfter(instanceId, QLatin1StringView("VID"));
    id.productId = hexAfter(instanceId, QLatin1StringView("PID"));
    if (!id.vendorId)
        return id;
    const QStringList parts = instanceId.split(QLatin1Char('\\'));
    if (parts.size() < 3)
        return id;
    // FTDI's own bus driver puts the serial number into the second part, after the ids, and ends
    // it with a letter for the channel.
    if (const QStringList fields = parts.at(1).split(QLatin1Char('+')); fields.size() >= 3) {
        QString serial = fields.at(2);
        if (serial.size() > 1 && serial.back().isLetter())
            serial.chop(1);
        id.serialNumber = serial;
        return id;
    }
    if (!parts.at(2).contains(QLatin1Char('&')))
        id.serialNumber = parts.at(2);
    return id;
}
