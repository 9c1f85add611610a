// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "conversation_log.h"

#include <QByteArray>
#include <QTime>

#include <cstdio>

namespace {

QByteArray printable(QByteArrayView bytes)
{
    // Only one trailing carriage return is removed; any others, and every line feed, are shown
    // escaped, so "A\r\r" prints as A\x0d.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    QByteArray text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so a received "\x41" prints as \x5cx41 and cannot be
        // read as an escaped byte.
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            text.append(c);
        } else {
            text.append("\\x");
            // The hex digits are lowercase and unpadded, so byte 7 gives "7", which is padded to
            // "07".
            text.append(QByteArray::number(byte, 16).rightJustified(2, '0'));
        }
    }
    return text;
}

QByteArray withNote(QByteArray text, QByteArrayView note)
{
    // An empty note leaves the text as it is; otherwise it follows after two spaces, in
    // parentheses.
    if (!note.isEmpty())
        text += "  (" + note.toByteArray() + ')';
    return text;
}

} // namespace

ConversationLog::ConversationLog(bool quiet)
    : m_quiet(quiet)
{
}

void ConversationLog::received(QByteArrayView command, QByteArrayView note) const
{
    write("<-", withNote(printable(command), note));
}

void ConversationLog::sent(QByteArrayView bytes, QByteArrayView note) const
{
    write("->", withNote(printable(bytes), note));
}

void ConversationLog::event(const QString &text) const
{
    write("--", text.toUtf8());
}

void ConversationLog::error(const QString &text) const
{
    // Bypasses write(), and so m_quiet, and uses the local 8-bit encoding instead of UTF-8.
    std::fprintf(stderr, "instrument-sim: %s\n", text.toLocal8Bit().constData());
}

void ConversationLog::write(QByteArrayView direction, QByteArrayView text) const
{
    if (m_quiet)
        return;
    const QByteArray line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + ' '
        + direction.toByteArray() + ' ' + text.toByteArray() + '\n';
    // The whole line goes out in one call.
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}
