// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// The yardstick for start-up: the least a Qt Widgets program does to show a window.
//
//   bare_window          an empty window
//   bare_window --text   a window with one line of text in it, which takes the font machinery
//                        (fontconfig's set-up, a font engine) that any window with words needs

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[])
{
    const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(618, 254); // the monitor's size, so that both fill the same pixels
    if (withText) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("A bare window with one line of text"), &window));
    }
    window.show();
    return app.exec();
}
