// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "device/port_catalog.h"
#include "device/port_system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

// Links and files stand in for devices here: the catalog follows names, it opens nothing.
class TestPortCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every row of every test, so each row starts in a new, empty folder.
    void init();

    void entryIsMadeOnlyWhereNothingOfTheUsersIsLost_data();
    void entryIsMadeOnlyWhereNothingOfTheUsersIsLost();
    void firstFreeNumberSkipsEverythingThatClaimsANumber_data();
    void firstFreeNumberSkipsEverythingThatClaimsANumber();
    void entriesAndSystemPortsMergeByTheDeviceTheyReach();
    void deviceOpenHereIsInUseByThisCopyUnderAnyName();
    void lockUnderAnyNameOfTheDeviceMeansInUse_data();
    void lockUnderAnyNameOfTheDeviceMeansInUse();
    void candidatesAreOrderedAndAskedOncePerDevice_data();
    void candidatesAreOrderedAndAskedOncePerDevice();
    void lockFileTellsWhoHoldsTheDevice_data();
    void lockFileTellsWhoHoldsTheDevice();

private:
    // "@" stands for the test's folder.
    QString expand(QString text) const { return text.replace(QLatin1Char('@'), m_dir->path()); }
    // A name inside the test's folder.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Makes the parent folders first; true only when every byte was written. The default content
    // makes a plain file stand in for a device.
    bool makeFile(const QString &name, QByteArrayView content = "device")
    {
        QFile file(path(name));
        return QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly)
               && file.write(content.data(), content.size()) == content.size();
    }
    // The link's name is inside the test's folder; its target is expanded for @ and otherwise kept
    // as given, so a target that does not exist makes a dangling link.
    bool makeLink(const QString &name, const QString &target)
    {
        return QDir().mkpath(QFileInfo(path(name)).path()) && QFile::link(expand(target), path(name));
    }

    // Replaced in init; the folder it held goes with the old object.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPortCatalog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

#ifndef Q_OS_WIN
// Columns: what settings/com3 is beforehand, where it points if it is a link, whether the user
// confirmed, the outcome, its message, and where com3 points afterwards.
void TestPortCatalog::entryIsMadeOnlyWhereNothingOfTheUsersIsLost_data()
{
    using Outcome = PortCatalog::EntryOutcome;
    QTest::addColumn<QString>("existing"); // what com3 is beforehand: "", "link", "file", "folder"
    QTest::addColumn<QString>("existingTarget");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("linkAfter"); // where com3 points afterwards; empty: no link

    // A link in by-id to dev/ttyUSB0, the target every row asks for.
    const QString stable = QStringLiteral("@/by-id/usb-FTDI_A1");
    QTest::newRow("no entry: made") << "" << "" << false << Outcome::Created
                                    << "com3 now points to @/by-id/usb-FTDI_A1" << stable;
    QTest::newRow("entry pointing there already: left as it is")
        << "link" << stable << false << Outcome::AlreadyThere << "com3 already points to @/by-id/usb-FTDI_A1" << stable;
    // A link to another device that exists is left as it is without confirmation; the message
    // names its target.
    QTest::newRow("entry pointing elsewhere: asks")
        << "link" << "@/dev/ttyACM0" << false << Outcome::PointsElsewhere << "com3 points elsewhere: @/dev/ttyACM0"
        << "@/dev/ttyACM0";
    QTest::newRow("entry pointing elsewhere, confirmed: replaced")
        << "link" << "@/dev/ttyACM0" << true << Outcome::Created << "com3 now points to @/by-id/usb-FTDI_A1" << stable;
    // A dangling link is treated like one to another device: it is replaced only when confirmed.
    QTest::newRow("dangling entry, an unplugged adapter: asks")
        << "link" << "/dev/ttyUSB-unplugged" << false << Outcome::PointsElsewhere
        << "com3 points elsewhere: /dev/ttyUSB-unplugged" << "/dev/ttyUSB-unplugged";
    QTest::newRow("dangling entry, confirmed: replaced")
        << "link" << "/dev/ttyUSB-unplugged" << true << Outcome::Created << "com3 now points to @/by-id/usb-FTDI_A1"
        << stable;
    // Replaced without confirmation: the old target is the device that the stable name reaches.
    QTest::newRow("entry to the same device by its bare name: moved to the stable name")
        << "link" << "@/dev/ttyUSB0" << false << Outcome::Created << "com3 now points to @/by-id/usb-FTDI_A1" << stable;
    // A file or a folder is left alone even when confirmed.
    QTest::newRow("regular file named com3: never touched")
        << "file" << "" << true << Outcome::NotALink << "com3 is a file and is left alone" << "";
    QTest::newRow("folder named com3: never touched")
        << "folder" << "" << true << Outcome::NotALink << "com3 is a folder and is left alone" << "";
}

void TestPortCatalog::entryIsMadeOnlyWhereNothingOfTheUsersIsLost()
{
    QFETCH(QString, existing);
    QFETCH(QString, existingTarget);
    QFETCH(bool, confirmed);
    QFETCH(PortCatalog::EntryOutcome, outcome);
    QFETCH(QString, text);
    QFETCH(QString, linkAfter);

    // Two devices as plain files, a stable name for one of them, and the folder of com entries.
    QVERIFY(makeFile(QStringLiteral("dev/ttyUSB0")));
    QVERIFY(makeFile(QStringLiteral("dev/ttyACM0")));
    QVERIFY(makeLink(QStringLiteral("by-id/usb-FTDI_A1"), QStringLiteral("@/dev/ttyUSB0")));
    QVERIFY(QDir().mkpath(path(QStringLiteral("settings"))));
    const QString entry = path(QStringLiteral("settings/com3"));
    if (existing == QLatin1String("link"))
        QVERIFY(QFile::link(expand(existingTarget), entry));
    else if (existing == QLatin1String("file"))
        QVERIFY(makeFile(QStringLiteral("settings/com3"), "the user's notes"));
    else if (existing == QLatin1String("folder"))
        QVERIFY(makeFile(QStringLiteral("settings/com3/keep.txt"), "kept"));

    // The first folder holds the com entries, the second the stable names.
    const PortCatalog catalog(path(QStringLiteral("settings")), path(QStringLiteral("by-id")));
    const PortCatalog::EntryResult result = catalog.makeEntry(3, expand(QStringLiteral("@/by-id/usb-FTDI_A1")), confirmed);

    QCOMPARE(result.outcome, outcome);
    // text builds the message with the name it is given, here com3.
    QCOMPARE(result.text(QStringLiteral("com3")), expand(text));
    const QFileInfo after(entry);
    QCOMPARE(after.isSymLink(), !linkAfter.isEmpty());
    if (!linkAfter.isEmpty())
        QCOMPARE(PortSystem::linkTarget(entry), expand(linkAfter));
    // The user's file keeps its content byte for byte.
    if (existing == QLatin1String("file")) {
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the user's notes"));
    }
    if (existing == QLatin1String("folder"))
        QVERIFY(QFileInfo::exists(path(QStringLiteral("settings/com3/keep.txt"))));
    // The replacement is made under a name of its own first; none may be left behind.
    QCOMPARE(QDir(path(QStringLiteral("settings"))).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             existing.isEmpty() && linkAfter.isEmpty() ? QStringList{} : QStringList{QStringLiteral("com3")});
}

// Columns: the entries of the settings folder, whether the system lists /dev/ttyS0, and the number
// expected to be free first.
void TestPortCatalog::firstFreeNumberSkipsEverythingThatClaimsANumber_data()
{
    QTest::addColumn<QStringList>("entries"); // "com1>target" for a link, "com1/" for a folder, "com1" for a file
    QTest::addColumn<bool>("builtInPortListed"); // the system reports /dev/ttyS0, which port 1 reaches
    QTest::addColumn<int>("firstFree");

    QTest::newRow("empty folder") << QStringList{} << false << 1;
    // Two links claim 1 and 2, so 3 is free.
    QTest::newRow("two links") << QStringList{"com1>@/dev/ttyUSB0", "com2>@/dev/ttyACM0"} << false << 3;
    QTest::newRow("a gap is filled") << QStringList{"com1>@/dev/ttyUSB0", "com3>@/dev/ttyACM0"} << false << 2;
    // A link whose target is gone still claims its number.
    QTest::newRow("a dangling link keeps its number") << QStringList{"com1>/dev/ttyUSB-unplugged"} << false << 2;
    QTest::newRow("a regular file claims its number") << QStringList{"com1"} << false << 2;
    QTest::newRow("a folder claims its number") << QStringList{"com1/"} << false << 2;
    // None of these names is read as claiming a number, so 1 is still free.
    QTest::newRow("names that no port number reaches") << QStringList{"com01", "com0", "comX", "COM1"} << false << 1;
    // The built-in /dev/ttyS0 is given number 1, so 2 is the first free.
    QTest::newRow("a built-in port keeps its own number") << QStringList{} << true << 2;
    // Here com1 goes to another device, ttyS0 gets number 0, and 2 is still the first free.
    QTest::newRow("an entry takes a built-in port's number") << QStringList{"com1>@/dev/ttyUSB0"} << true << 2;
}

void TestPortCatalog::firstFreeNumberSkipsEverythingThatClaimsANumber()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, builtInPortListed);
    QFETCH(int, firstFree);

    QVERIFY(makeFile(QStringLiteral("dev/ttyUSB0")));
    QVERIFY(makeFile(QStringLiteral("dev/ttyACM0")));
    QVERIFY(QDir().mkpath(path(QStringLiteral("settings"))));
    for (const QString &entry : std::as_const(entries)) {
        const QString name = QStringLiteral("settings/") + entry.section(QLatin1Char('>'), 0, 0);
        if (entry.contains(QLatin1Char('>')))
            QVERIFY(makeLink(name, entry.section(QLatin1Char('>'), 1)));
        else if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(path(name)));
        else
            QVERIFY(makeFile(name));
    }
    QList<PortCatalog::SystemPort> system;
    if (builtInPortListed) {
        // The built-in port is the real /dev/ttyS0, so the row is skipped where it does not exist.
        if (!QFileInfo::exists(QStringLiteral("/dev/ttyS0")))
            QSKIP("this machine has no /dev/ttyS0");
        // Only the device path is given; the other five fields are empty.
        system.append({QStringLiteral("/dev/ttyS0"), {}, {}, {}, {}, {}});
    }

    // No folder of stable names; the empty second argument of list means no port is open here.
    const PortCatalog catalog(path(QStringLiteral("settings")), {});
    const QList<PortEntry> listed = catalog.list(system, {});

    QCOMPARE(catalog.firstFreeNumber(listed), firstFree);
    if (builtInPortListed) {
        const PortEntry &builtIn = *std::find_if(listed.cbegin(), listed.cend(), [](const PortEntry &entry) {
            return entry.device == QLatin1String("/dev/ttyS0");
        });
        // ttyS0 gets number 1 only when no entry has taken it.
        QCOMPARE(builtIn.number, entries.isEmpty() ? 1 : 0);
        QCOMPARE(builtIn.kind, PortSystem::DeviceKind::BuiltIn);
    }
}
#else
void TestPortCatalog::entryIsMadeOnlyWhereNothingOfTheUsersIsLost_data() {}
void TestPortCatalog::entryIsMadeOnlyWhereNothingOfTheUsersIsLost()
{
    // On Windows no entry is made: the outcome is NotNeeded.
    const PortCatalog catalog(m_dir->path(), {});
    QCOMPARE(catalog.makeEntry(3, QStringLiteral("COM7")).outcome, PortCatalog::EntryOutcome::NotNeeded);
}
void TestPortCatalog::firstFreeNumberSkipsEverythingThatClaimsANumber_data() {}
void TestPortCatalog::firstFreeNumberSkipsEverythingThatClaimsANumber() {}
#endif

void TestPortCatalog::entriesAndSystemPortsMergeByTheDeviceTheyReach()
{
#ifdef Q_OS_WIN
    QSKIP("no com<N> entries on Windows");
#else
    // ttyUSB9 and ttyUSB10 are there to check the order of ports that have no number.
    QVERIFY(makeFile(QStringLiteral("dev/ttyUSB0")));
    QVERIFY(makeFile(QStringLiteral("dev/ttyUSB10")));
    QVERIFY(makeFile(QStringLiteral("dev/ttyUSB9")));
    QVERIFY(makeFile(QStringLiteral("dev/ttyACM0")));
    QVERIFY(makeLink(QStringLiteral("by-id/usb-FTDI_FT232R_A1-if00-port0"), QStringLiteral("@/dev/ttyUSB0")));
    // Reached three times: through a stable name, directly, and by the system's own name.
    QVERIFY(makeLink(QStringLiteral("settings/com2"), QStringLiteral("@/by-id/usb-FTDI_FT232R_A1-if00-port0")));
    QVERIFY(makeLink(QStringLiteral("settings/com5"), QStringLiteral("@/dev/ttyUSB0")));
    QVERIFY(makeLink(QStringLiteral("settings/com3"), QStringLiteral("/dev/ttyUSB-unplugged")));
    QVERIFY(makeLink(QStringLiteral("settings/com12"), QStringLiteral("@/dev/ttyACM0")));
    // The system lists ttyUSB10 before ttyUSB0 and ttyUSB9.
    const QList<PortCatalog::SystemPort> system{
        {path(QStringLiteral("dev/ttyUSB10")), QStringLiteral("USB Serial"), {}, {}, {}, {}},
        {path(QStringLiteral("dev/ttyUSB0")), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
         QStringLiteral("A1"), quint16(0x0403), quint16(0x6001)},
        {path(QStringLiteral("dev/ttyUSB9")), QStringLiteral("USB Serial"), {}, {}, {}, {}},
    };

    const PortCatalog catalog(path(QStringLiteral("settings")), path(QStringLiteral("by-id")));
    const QList<PortEntry> entries = catalog.list(system, {});

    QStringList rows;
    for (const PortEntry &entry : entries) {
        // One text per entry: number, shown name, other numbers, entry target -> device, stable
        // name, description, manufacturer, serial number, vendor and product ids in hex, and
        // whether the system listed it.
        rows.append(QStringLiteral("%1 %2 [%3] %4 -> %5 | %6 | %7 %8 %9 %10:%11 %12")
                        .arg(entry.number)
                        .arg(entry.displayName())
                        .arg([&] {
                            QStringList numbers;
                            for (const int number : entry.otherNumbers)
                                numbers.append(QString::number(number));
                            return numbers.join(QLatin1Char(','));
                        }())
                        .arg(entry.entryTarget, entry.device, entry.stableName, entry.description, entry.manufacturer,
                             entry.serialNumber)
                        .arg(entry.vendorId.value_or(0), 4, 16, QLatin1Char('0'))
                        .arg(entry.productId.value_or(0), 4, 16, QLatin1Char('0'))
                        .arg(entry.listedBySystem ? QStringLiteral("listed") : QStringLiteral("entry only")));
    }
    // com2, com5 and the system's ttyUSB0 become one row: com2 is shown, 5 is among its other
    // numbers, and the system's details join it. Numbered rows come first by number; unnumbered
    // ports follow, ttyUSB9 before ttyUSB10, shown by their device paths.
    const QStringList expected{
        "2 com2 [5] @/by-id/usb-FTDI_FT232R_A1-if00-port0 -> @/dev/ttyUSB0 | @/by-id/usb-FTDI_FT232R_A1-if00-port0 "
        "| FT232R USB UART FTDI A1 0403:6001 listed",
        "3 com3 [] /dev/ttyUSB-unplugged ->  |  |    0000:0000 entry only",
        "12 com12 [] @/dev/ttyACM0 -> @/dev/ttyACM0 |  |    0000:0000 entry only",
        "0 @/dev/ttyUSB9 []  -> @/dev/ttyUSB9 |  | USB Serial   0000:0000 listed",
        "0 @/dev/ttyUSB10 []  -> @/dev/ttyUSB10 |  | USB Serial   0000:0000 listed",
    };
    QStringList expanded;
    for (const QString &row : expected)
        expanded.append(expand(row));
    QCOMPARE(rows, expanded);
    for (const PortEntry &entry : entries) {
        // Nothing is open or locked, so every entry is free; every entry with a device counts as a
        // USB adapter, the dangling one as Other.
        QCOMPARE(entry.use, PortEntry::Use::Free);
        QCOMPARE(entry.kind, entry.device.isEmpty() ? PortSystem::DeviceKind::Other : PortSystem::DeviceKind::UsbAdapter);
    }
    // The link target of an entry is its stable name where it has one, else its device: the first
    // row has one, com12 does not.
    QCOMPARE(entries.constFirst().linkTarget(), entries.constFirst().stableName);
    QCOMPARE(entries.at(2).linkTarget(), entries.at(2).device);
#endif
}

void TestPortCatalog::deviceOpenHereIsInUseByThisCopyUnderAnyName()
{
#ifdef Q_OS_WIN
    QSKIP("no com<N> entries on Windows");
#else
    QVERIFY(makeFile(QStringLiteral("dev/ttyUSB0")));
    QVERIFY(makeFile(QStringLiteral("dev/ttyUSB1")));
    QVERIFY(makeLink(QStringLiteral("settings/com4"), QStringLiteral("@/dev/ttyUSB0")));
    const QList<PortCatalog::SystemPort> system{{path(QStringLiteral("dev/ttyUSB0")), {}, {}, {}, {}, {}},
                                                {path(QStringLiteral("dev/ttyUSB1")), {}, {}, {}, {}, {}}};

    const PortCatalog catalog(path(QStringLiteral("settings")), {});
    // The open port is given by its com4 entry, yet it marks the row of the device that entry
    // reaches.
    const QList<PortEntry> entries = catalog.list(system, path(QStringLiteral("settings/com4")));

    // com4 and the system's ttyUSB0 are one row, ttyUSB1 is the other.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).number, 4);
    QCOMPARE(entries.at(0).use, PortEntry::Use::ThisCopy);
    QCOMPARE(entries.at(1).use, PortEntry::Use::Free);
#endif
}

// Three names that all lead to ttyUSB0; a lock under any of them must mark it.
void TestPortCatalog::lockUnderAnyNameOfTheDeviceMeansInUse_data()
{
    QTest::addColumn<QString>("lockedName");

    QTest::newRow("the device") << "@/dev/ttyUSB0";
    QTest::newRow("its stable name") << "@/by-id/usb-FTDI_A1";
    QTest::newRow("its com entry") << "@/settings/com4";
}

void TestPortCatalog::lockUnderAnyNameOfTheDeviceMeansInUse()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps no lock files");
#else
    QFETCH(QString, lockedName);

    QVERIFY(makeFile(QStringLiteral("dev/ttyUSB0")));
    QVERIFY(makeFile(QStringLiteral("dev/ttyUSB1")));
    QVERIFY(makeLink(QStringLiteral("by-id/usb-FTDI_A1"), QStringLiteral("@/dev/ttyUSB0")));
    QVERIFY(makeLink(QStringLiteral("settings/com4"), QStringLiteral("@/by-id/usb-FTDI_A1")));
    // Named as Qt SerialPort and the terminal programs name it: the path with its slashes as
    // underscores, in the system's lock folder.
    const QString lockFile = QStringLiteral("/var/lock/LCK..") + expand(lockedName).replace(QLatin1Char('/'), QLatin1Char('_'));
    // A running sleep gives the lock an owner that is alive, so the lock does not look left over.
    QProcess owner;
    owner.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(owner.waitForStarted());
    // The lock file is removed and sleep ended even when a check below ends the test early.
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(lockFile);
        owner.kill();
        owner.waitForFinished();
    });
    QFile lock(lockFile);
    // NewOnly refuses a file that already exists, so a lock that was there before is never
    // overwritten; the test is skipped instead.
    if (!lock.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        QSKIP("cannot write a lock file in /var/lock");
    // The lock holds the owner's process id, then a program name.
    QVERIFY(lock.write(QByteArray::number(owner.processId()) + "\nsleep\n") > 0);
    lock.close();

    const PortCatalog catalog(path(QStringLiteral("settings")), path(QStringLiteral("by-id")));
    const QList<PortEntry> entries = catalog.list({{path(QStringLiteral("dev/ttyUSB0")), {}, {}, {}, {}, {}},
                                                   {path(QStringLiteral("dev/ttyUSB1")), {}, {}, {}, {}, {}}},
                                                  {});

    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).number, 4);
    // The lock is not this process's, so the device is in use by another program; ttyUSB1 stays
    // free.
    QCOMPARE(entries.at(0).use, PortEntry::Use::OtherProgram);
    QCOMPARE(entries.at(1).use, PortEntry::Use::Free);
#endif
}

// Columns: whether built-in ports are included, and the names expected in the order they are
// asked.
void TestPortCatalog::candidatesAreOrderedAndAskedOncePerDevice_data()
{
    QTest::addColumn<bool>("includeBuiltIn");
    QTest::addColumn<QStringList>("asked");

    // The numbered entries come first in their order, even com4 to a built-in port and com9
    // without a device; the Bluetooth entry com6, the second rfcomm0 and both aliases are left
    // out. ttyUSB1 appears by its stable name, and the rest come in an order that differs from
    // their input order.
    QTest::newRow("built-in ports left out")
        << false << QStringList{"com1", "com4", "com9", "@/by-id/usb-B", "@/dev/ttyACM0", "@/dev/ttyUSB2", "@/dev/ttyV0"};
    // With built-in ports included, the unnumbered /dev/ttyS0 comes after all others.
    QTest::newRow("built-in ports last")
        << true << QStringList{"com1", "com4", "com9", "@/by-id/usb-B", "@/dev/ttyACM0", "@/dev/ttyUSB2", "@/dev/ttyV0", "@/dev/ttyS0"};
}

void TestPortCatalog::candidatesAreOrderedAndAskedOncePerDevice()
{
    QFETCH(bool, includeBuiltIn);
    QFETCH(QStringList, asked);
#ifndef Q_OS_UNIX
    QSKIP("the names of one device here are links, which Windows ports do not have");
#endif
    using Kind = PortSystem::DeviceKind;

    for (const char *device : {"ttyS0", "ttyS1", "ttyUSB1", "ttyUSB2", "ttyACM0", "ttyV0", "rfcomm0", "pts7"})
        QVERIFY(makeFile(QStringLiteral("dev/") + QLatin1String(device)));
    // Links with other names to two devices that are already in the list.
    QVERIFY(makeLink(QStringLiteral("dev/ttyUSB2-alias"), QStringLiteral("@/dev/ttyUSB2")));
    QVERIFY(makeLink(QStringLiteral("dev/pts7-alias"), QStringLiteral("@/dev/pts7")));
    // Only numbered entries get a com entry path, and only unnumbered ones count as listed by the
    // system.
    auto entry = [&](const QString &device, Kind kind, int number = 0, const QString &stableName = {}) {
        PortEntry made;
        made.device = device.isEmpty() ? QString() : path(QStringLiteral("dev/") + device);
        made.kind = kind;
        made.number = number;
        if (number > 0)
            made.entryPath = path(QStringLiteral("settings/com%1").arg(number));
        if (!stableName.isEmpty())
            made.stableName = path(stableName);
        made.listedBySystem = number == 0;
        return made;
    };
    // In the order the catalog lists them: numbered first.
    const QList<PortEntry> entries{
        entry(QStringLiteral("pts7"), Kind::Other, 1),
        entry(QStringLiteral("ttyS1"), Kind::BuiltIn, 4), // the user's own entry to a built-in port
        entry(QStringLiteral("rfcomm0"), Kind::Bluetooth, 6),
        entry({}, Kind::Other, 9), // an unplugged adapter: reported, not opened
        entry(QStringLiteral("ttyS0"), Kind::BuiltIn),
        entry(QStringLiteral("ttyACM0"), Kind::UsbAdapter),
        entry(QStringLiteral("ttyV0"), Kind::Other),
        entry(QStringLiteral("ttyUSB1"), Kind::UsbAdapter, 0, QStringLiteral("by-id/usb-B")),
        entry(QStringLiteral("ttyUSB2"), Kind::UsbAdapter),
        entry(QStringLiteral("ttyUSB2-alias"), Kind::UsbAdapter), // the same devices again
        entry(QStringLiteral("pts7-alias"), Kind::Other),
        entry(QStringLiteral("rfcomm0"), Kind::Bluetooth),
    };

    QStringList names;
    for (const PortEntry &candidate : PortCatalog::probeCandidates(entries, includeBuiltIn))
        names.append(candidate.displayName());
    QStringList expanded;
    for (const QString &name : std::as_const(asked))
        expanded.append(expand(name));
    QCOMPARE(names, expanded);
}

// Placeholders in the content are replaced at run time; a row without content makes no lock file.
void TestPortCatalog::lockFileTellsWhoHoldsTheDevice_data()
{
    using Holder = PortSystem::LockHolder;
    QTest::addColumn<QByteArray>("content"); // $self, $live, $gone: process ids; $boot, $machine: ours
    QTest::addColumn<Holder>("holder");

    QTest::newRow("no lock file") << QByteArray() << Holder::Nobody;
    // Five lines: process id, program name, host name, machine id and boot id.
    QTest::newRow("Qt lock of this process") << QByteArray("$self\nmonitor\n$host\n$machine\n$boot\n") << Holder::ThisProcess;
    QTest::newRow("Qt lock of a running program") << QByteArray("$live\nsleep\n$host\n$machine\n$boot\n") << Holder::OtherProcess;
    // The other form holds only the process id, padded with blanks.
    QTest::newRow("UUCP lock of a running program") << QByteArray("      $live\n") << Holder::OtherProcess;
    // A lock whose process has ended holds nothing.
    QTest::newRow("lock of a program that has ended") << QByteArray("$gone\ntrue\n$host\n$machine\n$boot\n") << Holder::Nobody;
    QTest::newRow("UUCP lock of a program that has ended") << QByteArray("      $gone\n") << Holder::Nobody;
#ifdef Q_OS_LINUX
    // Nothing tells a reused number from a program that changed its name; taking the lock of a
    // program that runs would open its port under it.
    QTest::newRow("its number may belong to another program now")
        << QByteArray("$live\ninstrument-monitor\n$host\n$machine\n$boot\n") << Holder::OtherProcess;
#endif
    // A boot id other than this machine's marks a lock from before the last start, which holds
    // nothing even though the process id runs now.
    QTest::newRow("lock from before the last start of the machine")
        << QByteArray("$live\nsleep\n$host\n$machine\n00000000-0000-0000-0000-000000000000\n") << Holder::Nobody;
    // On another host the process id cannot be checked here, so the lock is taken as held.
    QTest::newRow("lock of another machine on a shared folder")
        << QByteArray("$live\nsleep\nfar-away\n0123456789abcdef0123456789abcdef\n$boot\n") << Holder::OtherProcess;
    // Content that cannot be read is taken as a lock held by another program.
    QTest::newRow("fresh lock that is no lock file") << QByteArray("\x01\x02garbage") << Holder::OtherProcess;
}

void TestPortCatalog::lockFileTellsWhoHoldsTheDevice()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps no lock files");
#else
    QFETCH(QByteArray, content);
    QFETCH(PortSystem::LockHolder, holder);

    // A process id that no process has: one that has just been waited for.
    QProcess gone;
    // The id of a process that has been killed and waited for, so no process has it now.
    gone.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    gone.kill();
    QVERIFY(gone.waitForFinished());
    QProcess live;
    // This process runs until after the lock is read.
    live.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(live.waitForStarted());
    content.replace("$self", QByteArray::number(QCoreApplication::applicationPid()))
        .replace("$live", QByteArray::number(live.processId()))
        .replace("$gone", QByteArray::number(gonePid))
        .replace("$host", QSysInfo::machineHostName().toUtf8())
        .replace("$machine", QSysInfo::machineUniqueId())
        .replace("$boot", QSysInfo::bootUniqueId());
    // The lock file is in the test's folder; lockFileHolder is given its path, so /var/lock is not
    // needed here.
    const QString lockFile = path(QStringLiteral("LCK..ttyUSB0"));
    if (!content.isEmpty())
        QVERIFY(makeFile(QStringLiteral("LCK..ttyUSB0"), content));

    const PortSystem::LockHolder found = PortSystem::lockFileHolder(lockFile);
    // The live process is ended only after the reading, so its id still runs while the lock is
    // read.
    live.kill();
    live.waitForFinished();
    QCOMPARE(found, holder);
#endif
}

QTEST_GUILESS_MAIN(TestPortCatalog)
#include "tst_port_catalog.moc"
