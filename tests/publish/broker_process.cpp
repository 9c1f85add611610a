// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "broker_process.h"

#include "e2e/parent_watch.h"
#include "test_certificates.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// An absolute path: start() checks that this file exists before it launches anything.
const QString kBroker = QStringLiteral("/usr/sbin/mosquitto");
// Found through PATH when it runs, unlike the broker.
const QString kPasswordTool = QStringLiteral("mosquitto_passwd");
// Bounds each wait for the broker to end after SIGTERM or SIGKILL, and each run of the password
// tool.
constexpr int kStopTimeoutMs = 5000;

// A port nobody listens on now. Another program could take it before the broker does; that shows
// as a broker that does not start, with "Address already in use" in its log.
quint16 freePort()
{
    // Binding to port 0 on loopback lets the kernel choose a free port, and getsockname reads it
    // back. The probe socket is then closed. Any failure returns 0, which start() reports as no
    // free port.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    quint16 port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}
} // namespace

// Both ports are chosen once, here, so each later start and reload writes the same listeners. With
// TLS, the certificates are made into the temporary folder at once. A failure is kept in m_error,
// and start() then refuses to run.
BrokerProcess::BrokerProcess(Options options)
    : m_options(std::move(options))
    , m_port(freePort())
{
    if (m_options.tls) {
        m_tlsPort = freePort();
        // "ca" and "server" must match the files writeConfiguration names: ca.crt through
        // caFile(), server.crt and server.key.
        TestCertificates certificates(directory());
        if (certificates.makeAuthority(QStringLiteral("ca")).isEmpty()
            || !certificates.makeServer(QStringLiteral("server"), QStringLiteral("ca")))
            m_error = certificates.errorString();
    }
    tieToParent(m_process);
    m_process.setProgram(kBroker);
    m_process.setArguments({QStringLiteral("-c"), QDir(directory()).filePath(QStringLiteral("mosquitto.conf"))});
    // Standard output and error go together into broker.out, appended so every run stays there.
    // start() quotes its tail when the broker fails.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(QDir(directory()).filePath(QStringLiteral("broker.out")), QIODevice::Append);
}

BrokerProcess::BrokerProcess()
    : BrokerProcess(Options{})
{
}

// Gives the broker kStopTimeoutMs to end on SIGTERM, then kills it and waits as long again.
BrokerProcess::~BrokerProcess()
{
    if (!isRunning())
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
}

QString BrokerProcess::url() const
{
    return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port);
}

QString BrokerProcess::tlsUrl() const
{
    return QStringLiteral("mqtts://127.0.0.1:%1").arg(m_tlsPort);
}

QString BrokerProcess::caFile() const
{
    return QDir(directory()).filePath(QStringLiteral("ca.crt"));
}

// Starts from a freshly emptied passwd file and adds each user with "-b" (password on the command
// line). The file then holds exactly the users in m_options at this moment.
bool BrokerProcess::writeUsers()
{
    const QString path = QDir(directory()).filePath(QStringLiteral("passwd"));
    QFile::remove(path);
    QFile empty(path);
    if (!empty.open(QIODevice::WriteOnly)) {
        m_error = empty.errorString();
        return false;
    }
    empty.close();
    for (auto user = m_options.users.cbegin(); user != m_options.users.cend(); ++user) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(kPasswordTool, {QStringLiteral("-b"), path, user.key(), user.value()});
        // A timeout, a crash or a nonzero exit all fail, and the error keeps the tool's merged
        // output.
        if (!tool.waitForFinished(kStopTimeoutMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            m_error = QStringLiteral("%1 failed: %2 %3")
                          .arg(kPasswordTool, tool.errorString(), QString::fromLocal8Bit(tool.readAll()));
            return false;
        }
    }
    return true;
}

bool BrokerProcess::writeConfiguration()
{
    const QDir dir(directory());
    // The configuration is rebuilt whole on every start and reload from m_options and the fixed
    // ports. The authentication settings below are written once, for the broker as a whole, and
    // the TLS listener shares them.
    QStringList lines{
        QStringLiteral("per_listener_settings false"),
        QStringLiteral("persistence false"),
        QStringLiteral("log_dest file %1").arg(dir.filePath(QStringLiteral("broker.log"))),
        QStringLiteral("log_type error"),
        QStringLiteral("log_type warning"),
        QStringLiteral("log_type notice"),
        QStringLiteral("log_type information"),
        // Subscribers in tests are slow to read at times; the broker must not drop for them.
        QStringLiteral("max_queued_messages 0"),
        QStringLiteral("listener %1 127.0.0.1").arg(m_port),
    };
    if (m_options.users.isEmpty()) {
        lines << QStringLiteral("allow_anonymous true");
    } else {
        // The password file is written before the configuration that names it.
        if (!writeUsers())
            return false;
        lines << QStringLiteral("allow_anonymous false")
              << QStringLiteral("password_file %1").arg(dir.filePath(QStringLiteral("passwd")));
    }
    // A second listener, on the TLS port, with the certificate files made in the constructor.
    if (m_options.tls) {
        lines << QStringLiteral("listener %1 127.0.0.1").arg(m_tlsPort)
              << QStringLiteral("cafile %1").arg(caFile())
              << QStringLiteral("certfile %1").arg(dir.filePath(QStringLiteral("server.crt")))
              << QStringLiteral("keyfile %1").arg(dir.filePath(QStringLiteral("server.key")));
    }
    // Started as root, mosquitto changes to its own user, which cannot enter the test's folder.
    if (::geteuid() == 0)
        lines << QStringLiteral("user root");
    // Extra lines come last, after every setting above.
    lines << m_options.extraConfig;

    QFile file(dir.filePath(QStringLiteral("mosquitto.conf")));
    // Truncate, so a reload with fewer lines leaves none of the old file behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(lines.join(u'\n').toUtf8() + '\n') < 0) {
        m_error = file.errorString();
        return false;
    }
    return true;
}

// The whole log of every run, or empty when it does not exist yet, as before the first start.
QByteArray BrokerProcess::log() const
{
    QFile file(QDir(directory()).filePath(QStringLiteral("broker.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The count covers every run in the log, so callers compare it against a count taken before they
// act.
qsizetype BrokerProcess::logCount(QByteArrayView text) const
{
    return log().count(text);
}

qsizetype BrokerProcess::runningCount() const
{
    return logCount(" running");
}

// Checks run in order: an error kept from the constructor, no port, no broker installed, already
// running, or a configuration that could not be written. Each returns false before the process is
// touched.
bool BrokerProcess::start()
{
    if (!m_error.isEmpty())
        return false;
    if (m_port == 0 || (m_options.tls && m_tlsPort == 0)) {
        m_error = QStringLiteral("No free port was found.");
        return false;
    }
    if (!QFile::exists(kBroker)) {
        m_error = QStringLiteral("%1 is not installed (scripts/install-deps installs it).").arg(kBroker);
        return false;
    }
    if (isRunning() || !writeConfiguration())
        return false;
    // The broker writes "... running" once its listeners are open.
    const qsizetype runsBefore = runningCount();
    m_process.start();
    // The wait ends early either way: a new " running" line, or a process that has already ended.
    // "up && isRunning()" then tells success from an early exit.
    const bool up = QTest::qWaitFor([&] { return runningCount() > runsBefore || !isRunning(); },
                                    int(std::chrono::milliseconds(kStartTimeout).count()));
    if (up && isRunning())
        return true;
    QFile output(QDir(directory()).filePath(QStringLiteral("broker.out")));
    m_error = QStringLiteral("The broker did not start: %1\n%2%3")
                  .arg(m_process.errorString(), QString::fromLocal8Bit(log().right(2000)),
                       output.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(output.readAll().right(2000))
                                                        : QString());
    // The broker may still be running without having reported its listeners; killing it leaves the
    // object ready for another start().
    kill();
    return false;
}

// True when already stopped. False when the broker did not end within kStopTimeoutMs, and then it
// is left running.
bool BrokerProcess::stop()
{
    if (!isRunning())
        return true;
    m_process.terminate();
    return m_process.waitForFinished(kStopTimeoutMs);
}

void BrokerProcess::kill()
{
    if (!isRunning())
        return;
    m_process.kill();
    m_process.waitForFinished(kStopTimeoutMs);
}

// Rewrites the configuration and the passwd file, then sends SIGHUP. It succeeds once the log
// shows one more "Reloading config." line than before. The ports stay, since they come from the
// fixed members.
bool BrokerProcess::reload()
{
    if (!isRunning() || !writeConfiguration())
        return false;
    const qsizetype reloadsBefore = logCount("Reloading config.");
    // ::kill is the POSIX call taking a process id, not this class's kill(), which would SIGKILL
    // the broker.
    if (::kill(pid_t(m_process.processId()), SIGHUP) != 0) {
        m_error = QStringLiteral("SIGHUP could not be sent.");
        return false;
    }
    return QTest::qWaitFor([&] { return logCount("Reloading config.") > reloadsBefore; },
                           int(std::chrono::milliseconds(kStartTimeout).count()));
}
