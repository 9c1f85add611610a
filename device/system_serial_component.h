// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "serial_component.h"

#include <QString>

#include <memory>

// The serial component on this system's real ports: QSerialPort where Qt SerialPort is built,
// the Win32 communications API on Windows. The port number is resolved relative to portFolder,
// the folder of the settings file, where the system lets a port number be given by a link.
std::unique_ptr<SerialComponent> makeSystemSerialComponent(const QString &portFolder);
