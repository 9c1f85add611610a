#pragma once

#include "serial_error.h"

#include <QByteArrayView>
#include <QObject>

// The serial port as the monitor drives it: a port number, a settings string such as "9600,N,8,1",
// open and close, bytes out, bytes in, and a notification when bytes arrive. Each setter stands for
// writing the property of the same name; a refused write returns the error instead of raising it.
//
// The notification OnComm() is emitted on the thread that owns the component, from the event loop
// and one at a time, never from inside a call on the component, so a handler never runs inside
// another handler. When an open port fails (a read or write error, the device gone) the component
// closes it and notifies once with CommEventError.
class SerialComponent : public QObject
{
    Q_OBJECT

public:
    // CommEvent() values.
    static constexpr int CommEventReceive = 2;  // characters are waiting to be read
    static constexpr int CommEventError = 1000; // the open port failed and was closed; see lastError()

    using QObject::QObject;

    // CommPort: the port number the next open uses. A number below 1 is refused (8002).
    virtual SerialError setCommPort(int port) = 0;
    virtual int commPort() const = 0;

    // Settings: "<baud>,<parity>,<data bits>,<stop bits>"; the parity letter in either case.
    virtual SerialError setSettings(QByteArrayView settings) = 0;

    // Handshaking: 0 is no flow control, the only mode the monitor uses.
    virtual void setHandshaking(int mode) = 0;

    // PortOpen: opening a port that does not exist or is taken returns the error.
    virtual bool portOpen() const = 0;
    virtual SerialError setPortOpen(bool open) = 0;

    // DTREnable, RTSEnable: hold the modem lines on or off. A device without modem lines (a
    // pseudo-terminal) ignores them.
    virtual void setDTREnable(bool enable) = 0;
    virtual void setRTSEnable(bool enable) = 0;

    // RThreshold: notify as soon as this many characters wait (0: never).
    virtual void setRThreshold(int count) = 0;

    // InputLen: how many characters one read of Input takes at the most; 0 takes all that wait.
    virtual void setInputLen(int count) = 0;

    // Output: the characters go out on the line in order. Refused when the port is closed.
    virtual SerialError setOutput(QByteArrayView data) = 0;

    // Input: the next waiting characters, at most InputLen of them; empty when nothing waits. The
    // view stays valid until the next call of input(), whatever else is called meanwhile (a line
    // handler writes commands while the link still walks the characters it read).
    virtual QByteArrayView input() = 0;

    // InBufferCount: how many characters still wait.
    virtual qsizetype inBufferCount() const = 0;

    // CommEvent: what the current notification is about.
    virtual int commEvent() const = 0;

    // The failure behind a CommEventError notification.
    virtual SerialError lastError() const = 0;

Q_SIGNALS:
    void OnComm();
};
