// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>

// Certificates for TLS tests, made with the openssl command: a certificate authority, and a
// server certificate for 127.0.0.1 and localhost that it signs. Files go into a folder the test
// owns, named <name>.crt and <name>.key.
class TestCertificates
{
public:
    explicit TestCertificates(const QString &directory);

    // A self-signed authority; the path of its certificate, or empty (see errorString()).
    QString makeAuthority(const QString &name);
    // A server certificate signed by the authority `authority` made before; the paths are
    // <name>.crt and <name>.key. False on failure.
    bool makeServer(const QString &name, const QString &authority);

    QString errorString() const { return m_error; }

private:
    bool openssl(const QStringList &arguments);

    QString m_directory;
    QString m_error;
};
