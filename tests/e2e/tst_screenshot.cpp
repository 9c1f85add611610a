// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "monitor_copy.h"
#include "sim_process.h"
#include "virtual_display.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr int kSkipped = 77; // CTest's SKIP_RETURN_CODE for this test

// Room for the window and the ports dialog at twice their size.
constexpr QSize kScreenSize{2048, 1536};
constexpr auto kStartTimeout = 10s;
// The first identify query goes out 2.5 s after start-up; the answers follow at once.
constexpr auto kValuesTimeout = 15s;
// Painting follows the values within a frame or two; a loaded machine may take longer.
constexpr auto kPaintTimeout = 5s;

constexpr int milliseconds(std::chrono::milliseconds duration)
{
    return int(duration.count());
}

// Where the window draws what matters, from its layout in twips (15 to a logical pixel), relative
// to its top-left corner, in the screen's pixels at a whole scale factor.
namespace Layout {
constexpr int kTwipsPerPixel = 15;
constexpr QRect twips(int x, int y, int width, int height)
{
    return {x / kTwipsPerPixel, y / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel};
}
constexpr QRect scaled(const QRect &logical, int scale)
{
    return {logical.topLeft() * scale, logical.size() * scale};
}
constexpr QSize kWindow{9270 / kTwipsPerPixel, 3810 / kTwipsPerPixel};
// The status line, and its background inside its one-pixel border.
constexpr QRect kStatus = twips(735, 105, 8430, 360);
constexpr QRect statusFill(int scale)
{
    return scaled(kStatus, scale).adjusted(scale, scale, -scale, -scale);
}
// Channel n's frame stands in the channel panel at (105, 630); its value display and RESET button stand in it.
constexpr int kFrameLeft[] = {105 + 210, 105 + 2415, 105 + 4620, 105 + 6825};
constexpr int kFrameTop = 630 + 315;
// The display's border is drawn in the value's colour, so only what lies inside it counts as
// text.
QRect valueText(int channel, int scale = 1)
{
    return scaled(twips(kFrameLeft[channel - 1] + 105, kFrameTop + 315, 1800, 540), scale)
        .adjusted(2 * scale, 2 * scale, -2 * scale, -2 * scale);
}
// A spot on the RESET button left of its caption.
QPoint resetFace(int channel, int scale = 1)
{
    const QRect button = scaled(twips(kFrameLeft[channel - 1] + 105, kFrameTop + 1470, 1800, 435), scale);
    return {button.left() + 6 * scale, button.center().y()};
}
// The settings panel over the window, the COM field in its connection frame, and "Ports...".
constexpr QRect kSettingsPanel = twips(105, 105, 9045, 3060);
constexpr QRect kPortField = twips(105 + 105 + 105, 105 + 210 + 210, 540, 240);
constexpr QRect kPortsButton = twips(105 + 7365, 105 + 960, 1575, 390);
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

Findings inspect(const QImage &screen, int scale = 1)
{
    Findings found;
    const QRect statusFill = Layout::statusFill(scale);
    // The status line is the topmost thing in its colour and is filled with it but for its text.
    // Further down, the edges of the value glyphs blend into black through many other colours.
    for (const QColor &colour : kStatusColours) {
        const std::optional<QPoint> corner = firstPixel(screen, colour);
        if (!corner)
            continue;
        const QRect fill(*corner, statusFill.size());
        if (countPixels(screen, fill, colour) >= kMinStatusShare * fill.width() * fill.height()) {
            found.statusColour = colour;
            found.window = QRect(fill.topLeft() - statusFill.topLeft(), Layout::kWindow * scale);
            break;
        }
    }
    if (!found.window.isValid())
        return found;
    for (int n = 1; n <= 4; ++n)
        found.valuePixels[n - 1] = countPixels(screen, Layout::valueText(n, scale).translated(found.window.topLeft()),
                                               kValueColours[n - 1]) / (scale * scale);
    return found;
}

// How many of the two-by-two blocks of an area are not of one colour, the blocks counted from the
// area's corner, which must lie on a logical pixel's. A picture drawn at one scale and enlarged
// twice has none; text and lines drawn at twice the size have their edges in every block they
// cross.
int finerThanDoubled(const QImage &image, const QRect &area)
{
    int blocks = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y + 1 <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x + 1 <= inside.right(); x += 2) {
            const QRgb corner = image.pixel(x, y);
            blocks += image.pixel(x + 1, y) != corner || image.pixel(x, y + 1) != corner || image.pixel(x + 1, y + 1) != corner;
        }
    }
    return blocks;
}

// The colours in an area, with how often each occurs.
QMap<QRgb, int> coloursIn(const QImage &image, const QRect &area)
{
    QMap<QRgb, int> colours;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++colours[image.pixel(x, y) | 0xff000000u];
    }
    return colours;
}

// The share of an area in one colour.
double shareOf(const QImage &image, const QRect &area, const QColor &colour)
{
    return double(countPixels(image, area, colour)) / double(area.width() * area.height());
}

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Runs one of the X utilities on the display; its standard output, or nothing when it failed.
std::optional<QByteArray> runOnDisplay(const QByteArray &display, const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(milliseconds(kStartTimeout)) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Where a top-level window of that title stands on the screen, as the X server says.
std::optional<QRect> windowTitled(const QByteArray &display, const QString &title)
{
    const std::optional<QByteArray> tree = runOnDisplay(display, QStringLiteral("xwininfo"), {"-root", "-tree"});
    if (!tree)
        return std::nullopt;
    // 0x1200007 "Ports": ("instrument-monitor" "instrument-monitor")  1760x720+144+408  +144+408
    static const QRegularExpression geometry(QStringLiteral("(\\d+)x(\\d+)[+-]-?\\d+[+-]-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$"));
    for (const QByteArray &line : tree->split('\n')) {
        if (!line.contains("\"" + title.toUtf8() + "\":"))
            continue;
        if (const QRegularExpressionMatch match = geometry.match(QString::fromUtf8(line)); match.hasMatch())
            return QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                         match.captured(2).toInt());
    }
    return std::nullopt;
}

// A click as a user makes it, through the X server.
bool clickAt(const QByteArray &display, QPoint point)
{
    return runOnDisplay(display, QStringLiteral("xdotool"),
                        {"mousemove", "--sync", QString::number(point.x()), QString::number(point.y()), "click", "1"})
        .has_value();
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
    void twiceTheScaleKeepsTheLayoutAndStaysCrisp();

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

void TestScreenshot::twiceTheScaleKeepsTheLayoutAndStaysCrisp()
{
    constexpr int kScale = 2;
    // A glyph drawn at twice the size crosses dozens of pixel blocks; an enlarged one crosses none.
    constexpr int kMinFineBlocksPerValue = 40;
    constexpr int kMinFineBlocksPerView = 400;
    const QColor kPanelRed{192, 0, 0};

    MonitorCopy monitor(QStringLiteral("instrument-monitor"));
    QVERIFY2(monitor.isValid(), qPrintable(monitor.errorString()));
    SimProcess sim({"--link", monitor.filePath(QStringLiteral("com1"))});
    QVERIFY(sim.waitForDevices(1, kStartTimeout));

    QProcessEnvironment screen;
    screen.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    screen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    screen.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(kScale));
    monitor.start(screen);
    QTRY_VERIFY2_WITH_TIMEOUT(sim.receivedCount("RKA") > 0,
                              qPrintable(sim.errorOutput() + "\nmonitor: " + monitor.errorOutput()),
                              milliseconds(kValuesTimeout));

    QImage shot;
    Findings found;
    [[maybe_unused]] const bool painted = QTest::qWaitFor(
        [&] {
            shot = grabScreen();
            found = inspect(shot, kScale);
            return found.complete();
        },
        milliseconds(kPaintTimeout));
    const QDir folder(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    QVERIFY2(found.window.isValid(), "no status line of twice the window's size in a status colour");
    QVERIFY(shot.copy(found.window).save(folder.filePath(QStringLiteral("monitor-scale2.png"))));

    // The same layout at twice the size, centred as at the usual size.
    const QPoint origin = found.window.topLeft();
    QCOMPARE(found.window.size(), Layout::kWindow * kScale);
    QRect centred(QPoint(), Layout::kWindow * kScale);
    centred.moveCenter(shot.rect().center());
    QVERIFY2((origin - centred.topLeft()).manhattanLength() <= kScale,
             qPrintable(QStringLiteral("window at %1,%2").arg(origin.x()).arg(origin.y())));
    QCOMPARE(found.statusColour, kStatusFound);
    for (int n = 1; n <= 4; ++n) {
        QVERIFY2(found.valuePixels[n - 1] >= kMinNumberPixels,
                 qPrintable(QStringLiteral("channel %1: %2 pixels").arg(n).arg(found.valuePixels[n - 1])));
        const QColor face = shot.pixelColor(origin + Layout::resetFace(n, kScale));
        QVERIFY2(qMin(face.red(), qMin(face.green(), face.blue())) >= kMinLightButton,
                 qPrintable(QStringLiteral("RESET %1 face %2").arg(n).arg(face.name())));
        // Crisp text: drawn at twice the size, not enlarged.
        const int fine = finerThanDoubled(shot, Layout::valueText(n, kScale).translated(origin));
        QVERIFY2(fine >= kMinFineBlocksPerValue, qPrintable(QStringLiteral("channel %1: %2 fine blocks").arg(n).arg(fine)));
    }
    // Crisp lines: the status line's frame is two whole pixels wide, and its fill starts right
    // inside it, without a blended pixel between.
    const QRect status = Layout::scaled(Layout::kStatus, kScale).translated(origin);
    const QRect topFrame(status.left() + kScale, status.top(), status.width() - 2 * kScale, kScale);
    const QRect leftFrame(status.left(), status.top() + kScale, kScale, status.height() - 2 * kScale);
    QMap<QRgb, int> frameColours = coloursIn(shot, topFrame);
    frameColours.insert(coloursIn(shot, leftFrame));
    QVERIFY2(frameColours.size() == 1, qPrintable(QStringLiteral("%1 colours in the frame").arg(frameColours.size())));
    QCOMPARE(shareOf(shot, topFrame.translated(0, kScale), kStatusFound), 1.0);
    QCOMPARE(shareOf(shot, leftFrame.translated(kScale, 0).adjusted(0, kScale, 0, -kScale), kStatusFound), 1.0);

    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xdotool.isEmpty() || xwininfo.isEmpty())
        QSKIP("xdotool or xwininfo is not installed: the panels are not opened");

    // The settings panel, opened with "Set".
    QVERIFY(clickAt(m_display, origin + Layout::scaled(Layout::twips(105, 105, 540, 360), kScale).center()));
    const QRect portField = Layout::scaled(Layout::kPortField, kScale).translated(origin);
    const QRect emptyPanel = Layout::scaled(Layout::twips(105 + 7800, 105 + 2450, 600, 450), kScale).translated(origin);
    QTRY_VERIFY_WITH_TIMEOUT((shot = grabScreen(), shareOf(shot, emptyPanel, kPanelRed) == 1.0), milliseconds(kPaintTimeout));
    QVERIFY(shot.copy(found.window).save(folder.filePath(QStringLiteral("settings-scale2.png"))));
    // The COM field is white where it stood, but for its number; "Ports..." is a light button.
    QVERIFY2(shareOf(shot, portField.adjusted(kScale, kScale, -kScale, -kScale), Qt::white) >= 0.5,
             qPrintable(QStringLiteral("COM field %1 white").arg(shareOf(shot, portField, Qt::white))));
    const QRect portsButton = Layout::scaled(Layout::kPortsButton, kScale).translated(origin);
    const QColor portsFace = shot.pixelColor(portsButton.left() + 6 * kScale, portsButton.center().y());
    QVERIFY2(qMin(portsFace.red(), qMin(portsFace.green(), portsFace.blue())) >= kMinLightButton, qPrintable(portsFace.name()));
    const int finePanel = finerThanDoubled(shot, Layout::scaled(Layout::kSettingsPanel, kScale).translated(origin));
    QVERIFY2(finePanel >= kMinFineBlocksPerView, qPrintable(QStringLiteral("%1 fine blocks").arg(finePanel)));

    // The ports dialog, opened with "Ports...".
    QVERIFY(clickAt(m_display, portsButton.center()));
    std::optional<QRect> dialog;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = windowTitled(m_display, QStringLiteral("Ports"))).has_value(),
                             milliseconds(kPaintTimeout));
    // Painted once its background covers most of it.
    const QColor background = QColor(shot.pixel(0, 0)); // the screen's own, before the dialog
    QTRY_VERIFY_WITH_TIMEOUT((shot = grabScreen(), shareOf(shot, *dialog, background) < 0.2), milliseconds(kPaintTimeout));
    QTest::qWait(200); // the list fills in after the first paint
    shot = grabScreen();
    QVERIFY(shot.copy(*dialog).save(folder.filePath(QStringLiteral("ports-scale2.png"))));
    qInfo("ports dialog at %d,%d, %dx%d", dialog->x(), dialog->y(), dialog->width(), dialog->height());
    QCOMPARE(dialog->width() % kScale, 0);
    QCOMPARE(dialog->height() % kScale, 0);
    const int fineDialog = finerThanDoubled(shot, *dialog);
    QVERIFY2(fineDialog >= kMinFineBlocksPerView, qPrintable(QStringLiteral("%1 fine blocks").arg(fineDialog)));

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
