// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

// The colours of the status line, by meaning.
enum class StatusColour {
    Wait,     // loading, searching
    Alarm,    // port error, no response
    Found,    // instrument identified
    Sampling, // sample requested, window locked
    Ready,    // sampling window over
};
