#include "executable_identity.h"
#include "frame_style.h"
#include "look.h"
#include "main_window.h"

#include "device/qt_serial_component.h"

#include <QApplication>
#include <QFont>
#include <QScreen>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(new FrameStyle);

    // The window is laid out for these two faces; metric-compatible ones stand in where they are
    // missing.
    const QStringList substitutes{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                  QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QLatin1String(Look::kSansSerif), substitutes);
    QFont::insertSubstitutions(QLatin1String(Look::kArial), substitutes);

    const ExecutableIdentity self =
        ExecutableIdentity::current(QString::fromLocal8Bit(argv[0]), QCoreApplication::applicationFilePath());
    MainWindow window(std::make_unique<QtSerialComponent>(self.directory), self.directory, self.baseName);

    if (const QScreen *screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    return app.exec();
}
