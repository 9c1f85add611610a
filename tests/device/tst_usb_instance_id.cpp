// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/usb_instance_id.h"

#include <QTest>

// Each row gives a device instance id string and the vendor id, product id and serial number that
// UsbInstanceId::parse must read from it.
class TestUsbInstanceId : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsIdsAndSerialNumber_data();
    void readsIdsAndSerialNumber();
};

void TestUsbInstanceId::readsIdsAndSerialNumber_data()
{
    QTest::addColumn<QString>("instanceId");
    QTest::addColumn<int>("vendorId"); // -1: none
    QTest::addColumn<int>("productId");
    QTest::addColumn<QString>("serialNumber");

    QTest::newRow("USB serial adapter with a serial number")
        << "USB\\VID_067B&PID_2303\\A1B2C3" << 0x067b << 0x2303 << "A1B2C3";
    // Where the last segment contains '&', as here and in the composite device's row, the expected
    // serial number is empty.
    QTest::newRow("made-up number of a device without one is no serial number")
        << "USB\\VID_1A86&PID_7523\\5&2B3C4D5E&0&2" << 0x1a86 << 0x7523 << "";
    // Fields are joined by '+' here; the serial is the third field with its last character
    // dropped, "A50285BIA" giving "A50285BI", and the trailing "0000" is not used.
    QTest::newRow("FTDI bus driver: serial number without its channel letter")
        << "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000" << 0x0403 << 0x6001 << "A50285BI";
    QTest::newRow("composite device's interface")
        << "USB\\VID_2341&PID_0043&MI_00\\6&3A4B5C6D&0&0000" << 0x2341 << 0x0043 << "";
    // Hex digits are read regardless of case: "10c4" gives 0x10c4.
    QTest::newRow("lower-case hex digits") << "USB\\VID_10c4&PID_ea60\\0001" << 0x10c4 << 0xea60 << "0001";
    QTest::newRow("built-in port has no USB ids") << "ACPI\\PNP0501\\1" << -1 << -1 << "";
    QTest::newRow("empty") << "" << -1 << -1 << "";
}

void TestUsbInstanceId::readsIdsAndSerialNumber()
{
    QFETCH(QString, instanceId);
    QFETCH(int, vendorId);
    QFETCH(int, productId);
    QFETCH(QString, serialNumber);

    const UsbInstanceId id = UsbInstanceId::parse(instanceId);
    // An absent id is mapped to -1 so it can be compared with the table's -1.
    QCOMPARE(id.vendorId.has_value() ? int(*id.vendorId) : -1, vendorId);
    QCOMPARE(id.productId.has_value() ? int(*id.productId) : -1, productId);
    QCOMPARE(id.serialNumber, serialNumber);
}

QTEST_GUILESS_MAIN(TestUsbInstanceId)
#include "tst_usb_instance_id.moc"
