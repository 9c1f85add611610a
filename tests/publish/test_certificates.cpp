// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "test_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {
// Elliptic-curve keys: made in milliseconds, where RSA keys take a noticeable part of a second.
const QStringList kNewKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
// The longest any one openssl run may take before it counts as failed.
constexpr int kOpensslTimeoutMs = 30000;
} // namespace

// Only keeps the folder; no file is made until makeAuthority or makeServer is called.
TestCertificates::TestCertificates(const QString &directory)
    : m_directory(directory)
{
}

// Runs openssl inside the folder, so the relative file names in the arguments land there. A
// timeout, a crash or a nonzero exit fails, with the command line and openssl's merged output kept
// as the error.
bool TestCertificates::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_directory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(kOpensslTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2 %3")
                      .arg(arguments.join(u' '), process.errorString(), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

// One "req -x509" run makes both the key (name.key) and the self-signed certificate. Only the
// certificate's full path is returned; makeServer finds both files again by name alone.
QString TestCertificates::makeAuthority(const QString &name)
{
    const QString certificate = name + QStringLiteral(".crt");
    // "-days 2" keeps each certificate valid only briefly; it is made anew for every broker.
    const QStringList arguments = QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kNewKey
        + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"), certificate,
                      QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                      QStringLiteral("/CN=%1 test authority").arg(name)};
    if (!openssl(arguments))
        return {};
    return QDir(m_directory).filePath(certificate);
}

bool TestCertificates::makeServer(const QString &name, const QString &authority)
{
    QFile extensions(QDir(m_directory).filePath(name + QStringLiteral(".ext")));
    if (!extensions.open(QIODevice::WriteOnly)
        || extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                            "basicConstraints=CA:FALSE\n"
                            "extendedKeyUsage=serverAuth\n")
            < 0) {
        m_error = extensions.errorString();
        return false;
    }
    extensions.close();
    const QString request = name + QStringLiteral(".csr");
    // The && runs the signing step only when the request was made. Each certificate gets the same
    // serial, 1.
    return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + kNewKey
                   + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                                 request, QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")})
        && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                    QStringLiteral("-CA"), authority + QStringLiteral(".crt"), QStringLiteral("-CAkey"),
                    authority + QStringLiteral(".key"), QStringLiteral("-set_serial"), QStringLiteral("1"),
                    QStringLiteral("-out"), name + QStringLiteral(".crt"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-extfile"), extensions.fileName()});
}
