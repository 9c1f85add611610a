// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// Arbitrary bytes through the monitor's whole receive path without a window: line framing, the
// line handler, the number reader and the channel values, mixed with search and sampling ticks and
// a port that fails. Afterwards the next valid line must still be handled.

#include "last_status_view.h"
#include "monitor_setups.h"
#include "receive_script.h"

#include "fake_serial_component.h"

#include "acquisition/monitor.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// libFuzzer calls free functions, so the settings folders that live across inputs can only live
// here. The application object that the timers need is made once in LLVMFuzzerInitialize.
const MonitorSetups &setups()
{
    static const MonitorSetups folders;
    return folders;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv); // lives until the process ends, as in main()
    setups();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    LastStatusView view;
    auto component = std::make_unique<FakeSerialComponent>();
    FakeSerialComponent &port = *component;
    Monitor monitor(std::move(component), view,
                    SettingsLocation::beside(setups().folder(data[0]), QLatin1String(MonitorSetups::kBaseName)));
    monitor.start();

    ReceiveScript script(monitor, port);
    script.run(data + 1, size - 1);

    const bool handled = script.nextValidLineIsHandled();
    if (!handled || !view.status.endsWith(QLatin1String(" COM data: ") + QLatin1String(script.probeLine()))) {
        std::fprintf(stderr, "the line %s after the input was not handled; status: %s\n",
                     script.probeLine().constData(), qPrintable(view.status));
        std::abort();
    }
    return 0;
}
