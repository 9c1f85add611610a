// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

// A mosquitto broker of the test's own, never the system's service: its configuration, log and
// files live in a temporary folder, and it listens on ports that were free, on 127.0.0.1 only.
// A restart keeps the ports; the log (broker.log) collects every run. Without persistence, a
// restarted broker has forgotten its retained messages. The broker ends with the test, even one
// that dies.
class BrokerProcess
{
public:
    static constexpr auto kStartTimeout = std::chrono::seconds{10};

    struct Options
    {
        QMap<QString, QString> users{}; // user name and password; none: anonymous clients are welcome
        bool tls = false;             // a second listener with TLS (tlsPort()), its certificate for
                                      // 127.0.0.1 and localhost signed by caFile()
        QStringList extraConfig{};    // more lines for the configuration
    };

    BrokerProcess();
    explicit BrokerProcess(Options options);
    // Asks the broker to end (SIGTERM), and kills it if it does not.
    ~BrokerProcess();
    BrokerProcess(const BrokerProcess &) = delete;
    BrokerProcess &operator=(const BrokerProcess &) = delete;

    // Writes the configuration, starts the broker and waits until it listens. False with
    // errorString() when it did not come up.
    bool start();
    // SIGTERM, and waits for the broker to end.
    bool stop();
    // SIGKILL, as a crash or a pulled plug would end it.
    void kill();
    // Rewrites the configuration and the users, and has the running broker read them (SIGHUP).
    bool reload();
    void setUser(const QString &name, const QString &password) { m_options.users.insert(name, password); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    quint16 port() const { return m_port; }
    quint16 tlsPort() const { return m_tlsPort; }
    QString url() const;    // mqtt://127.0.0.1:<port>
    QString tlsUrl() const; // mqtts://127.0.0.1:<tlsPort>
    QString caFile() const; // the authority that signed the broker's certificate
    QString directory() const { return m_directory.path(); }
    QString errorString() const { return m_error; }

    // What the broker logged, every run; notices included ("New connection from ...").
    QByteArray log() const;
    qsizetype logCount(QByteArrayView text) const;

private:
    bool writeConfiguration();
    bool writeUsers();
    qsizetype runningCount() const;

    Options m_options;
    QTemporaryDir m_directory;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    QString m_error;
};
