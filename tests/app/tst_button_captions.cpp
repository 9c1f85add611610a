// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "fake_serial_component.h"

#include "app/main_window.h"
#include "app/panels/help_panel.h"
#include "app/panels/options_dialog.h"
#include "app/panels/ports_dialog.h"
#include "app/panels/settings_panel.h"

#include <QAbstractButton>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Room the caption's ink must leave at each side of its button, in logical pixels: a caption
// that touches the edge is cut there.
constexpr int kClearance = 2;

// The button as the screen shows it, at `scale` device pixels to a logical one.
QImage picture(QAbstractButton *button, int scale)
{
    QImage image(button->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    button->render(&image);
    return image;
}

// The first and last device pixel columns where the caption is drawn: where the picture of the
// button differs from one without the caption. Nothing for a button without a visible caption.
std::optional<std::pair<int, int>> inkColumns(QAbstractButton *button, int scale)
{
    const QImage with = picture(button, scale);
    const QString caption = button->text();
    button->setText(QString());
    const QImage without = picture(button, scale);
    button->setText(caption);

    std::optional<std::pair<int, int>> columns;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y))
                continue;
            columns = columns ? std::pair{std::min(columns->first, x), std::max(columns->second, x)} : std::pair{x, x};
        }
    }
    return columns;
}

// The buttons of `top` whose caption is cut, with where its ink lies.
QStringList clippedCaptions(QWidget *top, int scale)
{
    QStringList clipped;
    for (QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(top) || button->text().isEmpty())
            continue;
        const std::optional<std::pair<int, int>> ink = inkColumns(button, scale);
        if (!ink)
            continue;
        const int width = button->width() * scale;
        if (ink->first < kClearance * scale || ink->second > width - 1 - kClearance * scale)
            clipped.append(QStringLiteral("\"%1\" (%2): ink from %3 to %4 of %5 pixels")
                               .arg(button->text(), button->objectName())
                               .arg(ink->first)
                               .arg(ink->second)
                               .arg(width));
    }
    return clipped;
}

// A window of the monitor, as the user can get it on the screen.
using Place = std::function<QWidget *(MainWindow &window, QWidget *&dialog)>;

} // namespace

Q_DECLARE_METATYPE(Place)

// Every caption fits its button, at the default scale and at twice that, in the fonts the
// project installs: a cut caption shows in a picture of the button.
class TestButtonCaptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyCaptionFitsItsButton_data();
    void everyCaptionFitsItsButton();
    void cutCaptionIsCaught();
};

void TestButtonCaptions::everyCaptionFitsItsButton_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<int>("scale");

    const QList<std::pair<const char *, Place>> places{
        {"main window", [](MainWindow &window, QWidget *&) { return &window; }},
        {"settings panel after a failed save",
         [](MainWindow &window, QWidget *&) {
             window.settingsButton()->click();
             window.settingsPanel().showSaveFailure(QStringLiteral("the folder is read-only"));
             return &window;
         }},
        {"help panel",
         [](MainWindow &window, QWidget *&) {
             window.helpButton()->click();
             return &window;
         }},
        {"ports dialog",
         [](MainWindow &window, QWidget *&dialog) {
             dialog = new PortsDialog({}, {QStringLiteral("9600"), "KVD7351", 1}, &window);
             dialog->show();
             return dialog;
         }},
        {"options dialog",
         [](MainWindow &window, QWidget *&dialog) {
             dialog = new OptionsDialog({}, QStringLiteral("labmon"), QStringLiteral("labmon.conf"), &window);
             dialog->show();
             return dialog;
         }},
    };
    for (const auto &[name, place] : places) {
        for (const int scale : {1, 2})
            QTest::addRow("%s at %dx", name, scale) << place << scale;
    }
}

void TestButtonCaptions::everyCaptionFitsItsButton()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows styles cut a caption inside the button's margins, where its picture cannot tell a cut caption from a whole one");
#endif
    QFETCH(Place, place);
    QFETCH(int, scale);

    QTemporaryDir dir;
    MainWindow window(std::make_unique<FakeSerialComponent>(), SettingsLocation::beside(dir.path(), QStringLiteral("labmon")));
    window.monitor().setTicksDrivenByHand(true);
    window.show();
    QWidget *dialog = nullptr;
    QWidget *top = place(window, dialog);
    QVERIFY(QTest::qWaitForWindowExposed(top));

    const QStringList clipped = clippedCaptions(top, scale);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    delete dialog;
}

void TestButtonCaptions::cutCaptionIsCaught()
{
#ifdef Q_OS_WIN
    QSKIP("the Windows styles cut a caption inside the button's margins, where its picture cannot tell a cut caption from a whole one");
#endif
    QWidget top;
    auto *narrow = new QPushButton(QStringLiteral("Close without saving"), &top);
    narrow->setGeometry(0, 0, 60, 29);
    auto *wide = new QPushButton(QStringLiteral("Close without saving"), &top);
    wide->setGeometry(0, 40, 200, 29);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));

    for (const int scale : {1, 2}) {
        const QStringList clipped = clippedCaptions(&top, scale);
        QCOMPARE(clipped.size(), 1);
        QVERIFY2(clipped.constFirst().contains(QStringLiteral("of %1 pixels").arg(60 * scale)), qPrintable(clipped.constFirst()));
    }
}

QTEST_MAIN(TestButtonCaptions)
#include "tst_button_captions.moc"
