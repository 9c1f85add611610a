// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "command_line.h"
#include "desktop_notifier_choice.h"
#include "executable_identity.h"
#include "font_config_warmup.h"
#include "frame_style.h"
#include "main_window.h"
#include "parent_console.h"
#include "settings_place.h"
#include "trend/trend_feature.h"

#include "device/system_serial_component.h"
#include "instance/instance_lock.h"
#include "notify/alarm_notifications.h"
#include "notify/sound/alarm_sound.h"
#include "service/monitor_service.h"
#include "service/status_log.h"
#include "service/termination_signals.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <functional>

#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

namespace {

// Where the settings and the records are, and why: for --help and the help panel.
QString placeNote(const SettingsPlace &place)
{
    return QStringLiteral("Settings file: %1\nRecords:       %2\n(%3)\n")
        .arg(place.location.settingsFileShown(), QDir::toNativeSeparators(place.location.recordsFolder), place.why);
}

SettingsPlace placeFor(const CommandLine &line, const char *argv0)
{
    return SettingsPlace::choose(SettingsPlace::facts(ExecutableIdentity::current(argv0), line.configFile,
                                                      line.recordsFolder));
}

// Takes the settings file for this copy. False when another copy runs on it; `refuse` has told
// the user so then. Where no lock can be made the copy runs all the same, with a warning.
bool holdsItsSettings(InstanceLock &instance, const std::function<void(const QString &)> &refuse)
{
    switch (instance.acquire()) {
    case InstanceLock::Outcome::Held:
        break;
    case InstanceLock::Outcome::HeldElsewhere:
        refuse(instance.message());
        return false;
    case InstanceLock::Outcome::Unavailable:
        qWarning("%s", qPrintable(instance.message()));
        break;
    }
    return true;
}

// The monitor without a window: its status as log lines, ended by a termination signal.
int runHeadless(const CommandLine &line, const SettingsPlace &place)
{
    StatusLog::logQtMessages();
    StatusLog log;
    // An installed copy keeps its files in the user's folders; they may not exist yet.
    QDir().mkpath(place.location.folder);
    InstanceLock instance(place.location);
    if (!holdsItsSettings(instance, [&log](const QString &message) { log.note(message); })) {
        log.flush();
        return 1;
    }
    log.note(QStringLiteral("%1 %2 starts; settings %3, records %4")
                 .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                      place.location.settingsFileShown(), QDir::toNativeSeparators(place.location.recordsFolder)));
    MonitorService service(makeSystemSerialComponent(place.location.folder), log, place.location,
                           {line.publishUrl});
    QObject::connect(&service.recorder(), &Recorder::failingChanged, &log, [&log](bool failing, const QString &reason) {
        log.note(failing ? QStringLiteral("Readings are not recorded: %1").arg(reason)
                         : QStringLiteral("Readings are recorded again"));
    });
    QObject::connect(&service.publisher(), &MqttPublisher::stateChanged, &log,
                     [&log](MqttPublisher::State state, const QString &broker, const QString &reason) {
                         static const char *const kWords[] = {"off", "connecting", "connected", "failed"};
                         const QLatin1String word(kWords[int(state)]);
                         QString text = broker.isEmpty() ? QStringLiteral("Publishing: %1").arg(word)
                                                         : QStringLiteral("Publishing to %1: %2").arg(broker, word);
                         if (!reason.isEmpty())
                             text += QLatin1String(". ") + reason;
                         log.note(text);
                     });
    QObject::connect(&service, &MonitorService::alarmNote, &log, [&log](const QString &text, AlarmPriority priority) {
        log.note(text, priority == AlarmPriority::Warning ? StatusLog::Priority::Warning : StatusLog::Priority::Error);
    });
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &log, [&](int signalNumber) {
        log.note(QStringLiteral("Signal %1: ending").arg(signalNumber));
        service.shutdown();
        log.flush();
        QCoreApplication::quit();
    });
    service.start(); // what the companion file holds that is not used reaches the log as a warning
    return QCoreApplication::exec();
}

// Runs something once the window has painted for the first time, when the user already sees it.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget &window, std::function<void()> action)
        : m_action(std::move(action))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_action) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(m_action, {}));
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

// A file-size limit (ulimit -f, a service's LimitFSIZE) must not end the monitor: the write that
// meets it fails with EFBIG instead, and the record treats that as a full disk.
void ignoreFileSizeLimitSignal()
{
#ifdef Q_OS_UNIX
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread starts: every thread must leave these signals to the event loop.
    TerminationSignals::block();
    ignoreFileSizeLimitSignal();
    const CommandLine line = CommandLine::parse(CommandLine::arguments(argc, argv));
    if (!line.error.isEmpty() || !line.runs() || line.headless)
        useParentConsole();
    if (!line.error.isEmpty()) {
        print(stderr, line.error + QLatin1String("\nSee --help."));
        return 2;
    }

    if (!line.runs() || line.headless) {
        // No QApplication: no display is needed, or opened.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationVersion(QStringLiteral(MONITOR_VERSION));
        if (line.showVersion) {
            print(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion());
            return 0;
        }
        if (line.showHelp) {
            // Parsed again now that the application knows its name, for the usage line.
            print(stdout, CommandLine::parse(QCoreApplication::arguments()).helpText + QLatin1Char('\n')
                              + placeNote(placeFor(line, argv[0])));
            return 0;
        }
        return runHeadless(line, placeFor(line, argv[0]));
    }

    FontConfigWarmup fontConfig;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MONITOR_VERSION));
    fontConfig.wait();
    QApplication::setStyle(new FrameStyle);
    QGuiApplication::setDesktopFileName(QStringLiteral("invalid.instrument_monitor.InstrumentMonitor"));

    const SettingsPlace place = placeFor(line, argv[0]);
    // An installed copy keeps its files in the user's folders; they may not exist yet.
    QDir().mkpath(place.location.folder);
    InstanceLock instance(place.location);
    if (!holdsItsSettings(instance, [&place](const QString &message) {
            QMessageBox::warning(nullptr, place.location.baseName, message);
        }))
        return 1;
    MainWindow window(makeSystemSerialComponent(place.location.folder), place.location, {line.publishUrl});
    window.setPlaceNote(placeNote(place));
    // Declared after the window, so it goes first, and takes the trend window and the record's
    // loader, which work on its history, with it.
    TrendFeature trend(window);

    // Alarms reach people away from the window: a desktop notice, and a tone when the user asked
    // for one. A desktop without a notification service is said once on standard error (the
    // journal, for a desktop session) and changes nothing else.
    AlarmNotifications notifications(makeDesktopNotifier());
    AlarmSound sound;
    MonitorService &service = window.service();
    QObject::connect(&service, &MonitorService::alarmRose, &notifications, &AlarmNotifications::alarmRose);
    QObject::connect(&notifications, &AlarmNotifications::noticeDue, &sound, [&service, &sound] {
        if (service.options().alarmSound)
            sound.play();
    });
    QObject::connect(&notifications, &AlarmNotifications::unavailable, &notifications, [](const QString &reason) {
        print(stderr, QStringLiteral("Alarms are not shown as desktop notifications: %1").arg(reason));
    });
    QObject::connect(&window, &MainWindow::closed, &app, &QCoreApplication::quit);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &window, &MainWindow::closeWithoutAsking);

    if (const QScreen *screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    // The icon is drawn from SVG, which loads a plug-in and costs a couple of milliseconds: the
    // window shows its contents first. Without an SVG plug-in (the Windows build) the executable's
    // own icon resource gives every window its icon, and an icon that cannot be drawn would take
    // it away.
    AfterFirstPaint iconLater(window, [] {
        if (QImageReader::supportedImageFormats().contains("svg"))
            QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/invalid.instrument_monitor.InstrumentMonitor.svg")));
    });
    return QApplication::exec();
}
