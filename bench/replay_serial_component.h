#pragma once

#include "device/serial_component.h"

#include <QByteArrayView>

// A serial component that is always open and hands out bytes the benchmark puts in front of it,
// the way a port with InputLen 0 hands out what one notification found waiting. Writes go nowhere.
class ReplaySerialComponent final : public SerialComponent
{
public:
    using SerialComponent::SerialComponent;

    // The bytes of one receive notification, read in one go; they must outlive the call.
    void arrive(QByteArrayView bytes)
    {
        m_waiting = bytes;
        Q_EMIT OnComm();
    }

    SerialError setCommPort(int port) override
    {
        m_port = port;
        return {};
    }
    int commPort() const override { return m_port; }
    SerialError setSettings(QByteArrayView) override { return {}; }
    void setHandshaking(int) override {}
    bool portOpen() const override { return true; }
    SerialError setPortOpen(bool) override { return {}; }
    void setDTREnable(bool) override {}
    void setRTSEnable(bool) override {}
    void setRThreshold(int) override {}
    void setInputLen(int) override {}
    SerialError setOutput(QByteArrayView) override { return {}; }
    QByteArrayView input() override { return std::exchange(m_waiting, {}); }
    qsizetype inBufferCount() const override { return m_waiting.size(); }
    int commEvent() const override { return CommEventReceive; }
    SerialError lastError() const override { return {}; }

private:
    int m_port = 1;
    QByteArrayView m_waiting;
};
