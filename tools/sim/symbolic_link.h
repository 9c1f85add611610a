// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>

// A symbolic link through which the monitor finds the simulated port (it looks for fixed names
// beside its executable, while the pseudo-terminal's name changes from run to run). The link is
// removed again when this object goes, but only while it still points where this object put it,
// so a link that someone else has re-pointed in the meantime is left alone.
class SymbolicLink
{
public:
    explicit SymbolicLink(QString path);
    ~SymbolicLink();
    SymbolicLink(const SymbolicLink &) = delete;
    SymbolicLink &operator=(const SymbolicLink &) = delete;

    // Replaces an existing link in one step, so the path never dangles while being re-pointed.
    // Refuses to replace anything that is not a symbolic link.
    bool pointTo(const QString &target, QString &error);
    void remove();

    const QString &path() const { return m_path; }

private:
    QString m_path;
    QString m_target;
};
