// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include "device/serial_component.h"

#include <QByteArrayView>

// A serial component that is always open and hands out bytes the benchmark puts in front of it,
// the way a port hands out what one notification found waiting. Writes go nowhere.
class ReplaySerialComponent final : public SerialComponent
{
public:
    using SerialComponent::SerialComponent;

    // The bytes of one receive notification, read in one go; they must outlive the call.
    void arrive(QByteArrayView bytes)
    {
        m_waiting = bytes;
        Q_EMIT readyRead();
    }

    SerialError setPortNumber(int port) override
    {
        m_port = port;
        return {};
    }
    int portNumber() const override { return m_port; }
    SerialError setLineFormat(const LineFormat &) override { return {}; }
    bool isOpen() const override { return true; }
    SerialError open() override { return {}; }
    void close() override {}
    bool portNumberMoved() const override { return false; }
    void setModemLines(bool, bool) override {}
    SerialError write(QByteArrayView) override { return {}; }
    QByteArrayView read() override { return std::exchange(m_waiting, {}); }
    qsizetype bytesAvailable() const override { return m_waiting.size(); }

private:
    int m_port = 1;
    QByteArrayView m_waiting;
};
