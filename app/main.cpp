#include "executable_identity.h"
#include "font_config_warmup.h"
#include "frame_style.h"
#include "main_window.h"

#include "device/qt_serial_component.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <memory>

int main(int argc, char *argv[])
{
    FontConfigWarmup fontConfig;
    QApplication app(argc, argv);
    fontConfig.wait();
    QApplication::setStyle(new FrameStyle);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.ardelis.InstrumentMonitor"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/com.ardelis.InstrumentMonitor.svg")));

    const SettingsLocation location = ExecutableIdentity::current(argv[0]).settingsLocation();
    MainWindow window(std::make_unique<QtSerialComponent>(location.folder), location);

    if (const QScreen *screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    return app.exec();
}
