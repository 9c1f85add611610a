// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// The settings reader on arbitrary file contents. Whatever the file holds, the reader gives either
// a record and no reason, or the default record (the application name aside) and a reason. A
// record read writes back to bytes that read as the same record, unless a text holds a double
// quote, which the format cannot carry.

#include "settings/settings_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray kCurrentUcApp = "CURRENT";

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool holdsQuote(const SettingsRecord &record)
{
    if (record.baudRate.contains('"') || record.devicePassword.contains('"') || record.applicationName.contains('"'))
        return true;
    for (const QByteArray &label : record.labels) {
        if (label.contains('"'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView contents(reinterpret_cast<const char *>(data), qsizetype(size));
    const SettingsLoad load = parseSettings(contents, kCurrentUcApp);

    if (!load.ok) {
        if (load.failure.isEmpty())
            fail("a failed load gives no reason");
        SettingsRecord defaults;
        defaults.applicationName = load.record.applicationName;
        if (load.record != defaults)
            fail("a failed load gives more than the defaults");
        return 0;
    }
    if (!load.failure.isEmpty())
        fail("a good load gives a reason");
    if (holdsQuote(load.record))
        return 0;

    const QByteArray written = formatSettings(load.record);
    const SettingsLoad again = parseSettings(written, kCurrentUcApp);
    if (!again.ok || again.record != load.record)
        fail("the record read does not survive a write and a read");
    if (formatSettings(again.record) != written)
        fail("writing the record again gives other bytes");
    return 0;
}
