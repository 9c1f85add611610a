// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// Arbitrary bytes through the receive path of the real window (offscreen): framing, the line
// handler, the number reader and the channel values, down to the status line and the channel
// labels. Afterwards the
// next valid line must still be handled and shown.

#include "monitor_setups.h"
#include "receive_script.h"

#include "fake_serial_component.h"

#include "acquisition/monitor.h"
#include "app/main_window.h"
#include "app/panels/channel_panel.h"
#include "app/status_line.h"

#include <QApplication>
#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// libFuzzer calls free functions, so the settings folders that live across inputs can only live
// here. The application object is made once in LLVMFuzzerInitialize.
const MonitorSetups &setups()
{
    static const MonitorSetups folders;
    return folders;
}

[[noreturn]] void fail(const char *what, const QString &shown)
{
    std::fprintf(stderr, "%s; shown: %s\n", what, qPrintable(shown));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv); // lives until the process ends, as in main()
    setups();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    auto component = std::make_unique<FakeSerialComponent>();
    FakeSerialComponent &port = *component;
    MainWindow window(std::move(component),
                      SettingsLocation::beside(setups().folder(data[0]), QLatin1String(MonitorSetups::kBaseName)));
    window.monitor().setTicksDrivenByHand(true);

    ReceiveScript script(window.monitor(), port);
    script.run(data + 1, size - 1);
    // What the user would see at the next frame.
    window.statusLine().flush();
    window.channelPanel().flush();

    if (!script.nextValidLineIsHandled())
        fail("the line after the input was not handled", window.statusLine().text());
    window.statusLine().flush();
    window.channelPanel().flush();
    const QString expectedStatus = QLatin1String(" COM data: ") + QLatin1String(script.probeLine());
    if (!window.statusLine().text().endsWith(expectedStatus))
        fail("the status line does not show the line after the input", window.statusLine().text());
    const QLabel *value = window.channelPanel().valueDisplay(2);
    if (value->text() != window.channelPanel().valueText(2) || value->text() == QLatin1String("-"))
        fail("channel 2 does not show the value after the input", value->text());
    return 0;
}
