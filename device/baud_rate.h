// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QByteArrayView>

#include <optional>

// A baud rate as the settings give it: whole decimal digits only, no sign and no blanks inside,
// from 1 to the largest 32-bit number. The settings panel takes no other, so that a rate it saves
// is one the port accepts when the settings are loaded again.
std::optional<qint32> parseBaudRate(QByteArrayView text);
