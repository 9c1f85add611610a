// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

// The monitor is a windowed program; without a window (--headless, --help, --version) it writes
// to the console it was started from. Windows starts a windowed program detached from any
// console, so there it joins its parent's console (or opens one of its own) and points the
// standard streams at it. Elsewhere the streams are already there, and this does nothing.
void useParentConsole();
