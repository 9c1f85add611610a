// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "port_catalog.h"

#include "usb_instance_id.h"

#include <QHash>

#include <windows.h>
#include <setupapi.h>

#include <vector>

namespace {

// What SetupAPI knows of a port beyond its name.
struct PortDetails
{
    QString description;
    QString manufacturer;
    // The device instance id, kept whole here and parsed for USB ids and a serial number only when
    // the ports are listed.
    QString instanceId;
};

// Counts up to the first null or maxLength, whichever comes first: a registry string need not end
// in a null.
QString fromWide(const wchar_t *text, std::size_t maxLength)
{
    std::size_t length = 0;
    while (length < maxLength && text[length] != L'\0')
        ++length;
    return QString::fromWCharArray(text, qsizetype(length));
}

// Every COM port the system has a device for, by its name: HARDWARE\DEVICEMAP\SERIALCOMM lists
// the ports whose drivers have started, which is what can be opened now.
QStringList registeredPorts()
{
    QStringList ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return ports;
    // Goes value by value until none is left; a value that fails to read or is not a string is
    // skipped, not taken as the end.
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Each call overwrites both lengths, so they are reset every round: the name's length is
        // in characters, the value's in bytes.
        DWORD nameLength = std::size(name);
        wchar_t value[256];
        DWORD valueBytes = sizeof(value);
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                             reinterpret_cast<BYTE *>(value), &valueBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // The stored size bounds the text: a value of 10 bytes gives at most 5 characters, so COM3
        // with its null reads as COM3.
        const QString port = fromWide(value, valueBytes / sizeof(wchar_t));
        if (!port.isEmpty() && !ports.contains(port))
            ports.append(port);
    }
    RegCloseKey(key);
    return ports;
}

QString deviceProperty(HDEVINFO devices, SP_DEVINFO_DATA &device, DWORD property)
{
    wchar_t text[512];
    DWORD type = 0;
    // A call that fails, a property that does not fit the buffer, or one that is not a string
    // gives an empty text.
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, reinterpret_cast<BYTE *>(text),
                                           sizeof(text), nullptr)
        || type != REG_SZ)
        return {};
    return fromWide(text, std::size(text));
}

// The port class's devices, by the port name their driver gave them.
QHash<QString, PortDetails> portDetails()
{
    QHash<QString, PortDetails> details;
    // The "Ports (COM & LPT)" device class.
    static const GUID kPortsClass{0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    const HDEVINFO devices = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return details;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        // A device without a readable PortName has no COM name to match the registry list by, so
        // it is left out.
        const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t name[64];
        DWORD nameBytes = sizeof(name);
        DWORD type = 0;
        const bool named = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE *>(name), &nameBytes)
                               == ERROR_SUCCESS
                           && type == REG_SZ;
        RegCloseKey(key);
        if (!named)
            continue;
        PortDetails port;
        port.description = deviceProperty(devices, device, SPDRP_FRIENDLYNAME);
        // The friendly name comes first when it is set; the plain device description stands in
        // otherwise.
        if (port.description.isEmpty())
            port.description = deviceProperty(devices, device, SPDRP_DEVICEDESC);
        port.manufacturer = deviceProperty(devices, device, SPDRP_MFG);
        wchar_t instanceId[512];
        if (SetupDiGetDeviceInstanceIdW(devices, &device, instanceId, std::size(instanceId), nullptr))
            port.instanceId = fromWide(instanceId, std::size(instanceId));
        // Two devices with one port name leave only the later one in the map.
        details.insert(fromWide(name, nameBytes / sizeof(wchar_t)), port);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return details;
}

} // namespace

QList<PortCatalog::SystemPort> PortCatalog::systemPorts()
{
    const QHash<QString, PortDetails> details = portDetails();
    QList<SystemPort> ports;
    // The list itself comes from the registry, so a port that SetupAPI does not know still
    // appears, with only its name.
    for (const QString &name : registeredPorts()) {
        SystemPort port{name, {}, {}, {}, {}, {}};
        if (const auto found = details.constFind(name); found != details.cend()) {
            // An instance id without VID_ gives no ids and no serial number, so such a port gets
            // only a description and a manufacturer.
            const UsbInstanceId usb = UsbInstanceId::parse(found->instanceId);
            port.description = found->description;
            port.manufacturer = found->manufacturer;
            port.serialNumber = usb.serialNumber;
            port.vendorId = usb.vendorId;
            port.productId = usb.productId;
        }
        ports.append(std::move(port));
    }
    return ports;
}
