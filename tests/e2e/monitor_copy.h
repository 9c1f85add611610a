#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <chrono>

// A copy of the built instrument-monitor under a name of its own in a fresh folder, run as a child
// process the way a user runs it: the folder holds the copy's settings file "<name>.ini" and its
// port links "com<n>".
class MonitorCopy
{
public:
    explicit MonitorCopy(const QString &baseName);
    // Ends the copy if it still runs.
    ~MonitorCopy();
    MonitorCopy(const MonitorCopy &) = delete;
    MonitorCopy &operator=(const MonitorCopy &) = delete;

    // False when the folder or the copy could not be made; errorString() says why.
    bool isValid() const { return m_error.isEmpty(); }
    const QString &errorString() const { return m_error; }

    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    bool writeSettings(const QByteArray &content);

    // Starts the copy with the test's environment plus these variables.
    void start(const QProcessEnvironment &extra);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // What the copy printed on standard error (Qt's warnings), for failure messages.
    QByteArray errorOutput();
    // SIGTERM: the monitor has no handler for it and ends at once, without the exit question.
    bool terminate(std::chrono::milliseconds timeout);

private:
    QTemporaryDir m_dir;
    QString m_baseName;
    QString m_error;
    QProcess m_process;
    QByteArray m_errors;
};
