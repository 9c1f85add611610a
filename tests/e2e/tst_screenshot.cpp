#include "monitor_copy.h"
#include "sim_process.h"
#include "virtual_display.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr int kSkipped = 77; // CTest's SKIP_RETURN_CODE for this test

constexpr QSize kScreenSize{1024, 768};
constexpr auto kStartTimeout = 10s;
// The first identify query goes out 2.5 s after start-up; the answers follow at once.
constexpr auto kValuesTimeout = 15s;
// Painting follows the values within a frame or two; a loaded machine may take longer.
constexpr auto kPaintTimeout = 5s;

constexpr int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

// Where the window draws what matters, from its layout in twips (15 to a pixel), relative to its
// top-left corner.
namespace Layout {
constexpr int kTwipsPerPixel = 15;
constexpr QRect twips(int x, int y, int width, int height)
{
    return {x / kTwipsPerPixel, y / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel};
}
constexpr QSize kWindow{9270 / kTwipsPerPixel, 3810 / kTwipsPerPixel};
// The status line's background, inside its one-pixel border.
constexpr QRect kStatusFill = twips(735, 105, 8430, 360).adjusted(1, 1, -1, -1);
// Channel n's frame stands in the channel panel at (105, 630); its value display and RESET button stand in it.
constexpr int kFrameLeft[] = {105 + 210, 105 + 2415, 105 + 4620, 105 + 6825};
constexpr int kFrameTop = 630 + 315;
// The display's border is drawn in the value's colour, so only what lies inside it counts as
// text.
QRect valueText(int channel)
{
    return twips(kFrameLeft[channel - 1] + 105, kFrameTop + 315, 1800, 540).adjusted(2, 2, -2, -2);
}
// A spot on the RESET button left of its caption.
QPoint resetFace(int channel)
{
    const QRect button = twips(kFrameLeft[channel - 1] + 105, kFrameTop + 1470, 1800, 435);
    return {button.left() + 6, button.center().y()};
}
} // namespace Layout

// The status line's colours, the one expected here first.
const QColor kStatusColours[] = {
    {0, 192, 0},     // found
    {255, 255, 192}, // waiting, searching
    {255, 128, 128}, // alarm
    {255, 192, 192}, // sampling
    {192, 255, 192}, // sampling over
};
const QColor kStatusFound = kStatusColours[0];
// The status text covers a small part of the line.
constexpr double kMinStatusShare = 0.8;
const QColor kValueColours[] = {{255, 0, 0}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0}};
// A number in the display's 20-point face covers several times this many pixels in full colour;
// the lone "-" shown before the first reading covers fewer.
constexpr int kMinNumberPixels = 60;
// Every channel of a light button face is at least this bright.
constexpr int kMinLightButton = 200;

int countPixels(const QImage &image, const QRect &area, const QColor &colour)
{
    const QRgb wanted = colour.rgb();
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += (image.pixel(x, y) | 0xff000000u) == wanted;
    }
    return count;
}

// The first pixel of `colour` in reading order; null when there is none.
std::optional<QPoint> firstPixel(const QImage &image, const QColor &colour)
{
    const QRgb wanted = colour.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) | 0xff000000u) == wanted)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// What a screenshot shows of the window.
struct Findings
{
    QRect window;            // found by its status line; invalid when there is none
    QColor statusColour;     // the status line's background
    int valuePixels[4] = {}; // pixels of each channel's colour inside its display

    bool complete() const
    {
        if (!window.isValid() || statusColour != kStatusFound)
            return false;
        for (const int pixels : valuePixels) {
            if (pixels < kMinNumberPixels)
                return false;
        }
        return true;
    }
};

Findings inspect(const QImage &screen)
{
    Findings found;
    // The status line is the topmost thing in its colour and is filled with it but for its text.
    // Further down, the edges of the value glyphs blend into black through many other colours.
    for (const QColor &colour : kStatusColours) {
        const std::optional<QPoint> corner = firstPixel(screen, colour);
        if (!corner)
            continue;
        const QRect fill(*corner, Layout::kStatusFill.size());
        if (countPixels(screen, fill, colour) >= kMinStatusShare * fill.width() * fill.height()) {
            found.statusColour = colour;
            found.window = QRect(fill.topLeft() - Layout::kStatusFill.topLeft(), Layout::kWindow);
            break;
        }
    }
    if (!found.window.isValid())
        return found;
    for (int n = 1; n <= 4; ++n)
        found.valuePixels[n - 1] =
            countPixels(screen, Layout::valueText(n).translated(found.window.topLeft()), kValueColours[n - 1]);
    return found;
}

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The real window on a virtual X server, the way a user sees it: a screenshot for review, and the
// pixels that carry meaning.
class TestScreenshot : public QObject
{
    Q_OBJECT

public:
    explicit TestScreenshot(QByteArray display)
        : m_display(std::move(display))
    {
    }

private Q_SLOTS:
    void liveWindowShowsItsColours();

private:
    QByteArray m_display;
};

void TestScreenshot::liveWindowShowsItsColours()
{
    MonitorCopy monitor(QStringLiteral("instrument-monitor"));
    QVERIFY2(monitor.isValid(), qPrintable(monitor.errorString()));
    SimProcess sim({"--link", monitor.filePath(QStringLiteral("com1"))});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));

    QProcessEnvironment screen;
    screen.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    screen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    monitor.start(screen);
    QTRY_VERIFY2_WITH_TIMEOUT(sim.receivedCount("RKA") > 0,
                              qPrintable(sim.errorOutput() + "\nmonitor: " + monitor.errorOutput()),
                              milliseconds(kValuesTimeout));

    QImage shot;
    Findings found;
    // Checked one by one below, after the screenshot is saved.
    [[maybe_unused]] const bool painted = QTest::qWaitFor(
        [&] {
            shot = grabScreen();
            found = inspect(shot);
            return found.complete();
        },
        milliseconds(kPaintTimeout));

    const QDir folder(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString screenFile = folder.filePath(QStringLiteral("monitor.png"));
    QVERIFY(shot.save(screenFile));
    qInfo("screenshot: %s; value pixels %d %d %d %d", qPrintable(screenFile), found.valuePixels[0],
          found.valuePixels[1], found.valuePixels[2], found.valuePixels[3]);

    QVERIFY2(found.window.isValid(), "no status line of the window's size in a status colour");
    QCOMPARE(found.statusColour, kStatusFound);
    QVERIFY(shot.copy(found.window).save(folder.filePath(QStringLiteral("monitor-window.png"))));
    // Without a window manager the window stands exactly where the monitor put it.
    QRect centred(QPoint(), Layout::kWindow);
    centred.moveCenter(shot.rect().center());
    QVERIFY2((found.window.topLeft() - centred.topLeft()).manhattanLength() <= 1,
             qPrintable(QStringLiteral("window at %1,%2").arg(found.window.x()).arg(found.window.y())));
    QCOMPARE(shot.pixelColor(found.window.topLeft() + QPoint(2, 2)), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(found.window.bottomRight() - QPoint(2, 2)), QColor(Qt::black));
    for (int n = 1; n <= 4; ++n) {
        QVERIFY2(found.valuePixels[n - 1] >= kMinNumberPixels,
                 qPrintable(QStringLiteral("channel %1: %2 pixels of %3 in its display")
                                .arg(n)
                                .arg(found.valuePixels[n - 1])
                                .arg(kValueColours[n - 1].name())));
    }
    // RESET is a plain light button, not the black of the frame it stands in.
    for (int n = 1; n <= 4; ++n) {
        const QColor face = shot.pixelColor(found.window.topLeft() + Layout::resetFace(n));
        QVERIFY2(qMin(face.red(), qMin(face.green(), face.blue())) >= kMinLightButton,
                 qPrintable(QStringLiteral("RESET %1 face %2").arg(n).arg(face.name())));
    }
    QVERIFY(monitor.terminate(kStartTimeout));
}

int main(int argc, char *argv[])
{
    // The test's own application connects to the virtual display, so it must run first.
    VirtualDisplay::Outcome outcome;
    QString why;
    const std::unique_ptr<VirtualDisplay> display = VirtualDisplay::start(kScreenSize, outcome, why);
    if (!display) {
        std::printf("%s: %s\n", outcome == VirtualDisplay::Outcome::NotInstalled ? "SKIP" : "FAIL",
                    qPrintable(why));
        return outcome == VirtualDisplay::Outcome::NotInstalled ? kSkipped : 1;
    }
    qputenv("DISPLAY", display->name());
    qputenv("QT_QPA_PLATFORM", "xcb");

    QGuiApplication app(argc, argv);
    TestScreenshot test(display->name());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenshot.moc"
