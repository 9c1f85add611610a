// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "notify/desktop_notifier.h"

#include <memory>

// The way this platform's desktop shows notices (CMake builds the one file that fits).
std::unique_ptr<DesktopNotifier> makeDesktopNotifier();
