// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "port_catalog.h"

#include "port_device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

// A device name split into its text and its trailing number, so that ttyUSB10 sorts after ttyUSB9.
std::pair<QStringView, qint64> naturalKey(const QString &name)
{
    // At most 15 trailing digits are taken, so toLongLong() cannot overflow. "ttyUSB10" gives
    // ("ttyUSB", 10); a name without trailing digits gets -1, so "ttyS" sorts before "ttyS0".
    qsizetype digits = name.size();
    while (digits > 0 && name.at(digits - 1).isDigit() && name.size() - digits < 15)
        --digits;
    const QStringView text = QStringView(name).first(digits);
    return {text, digits < name.size() ? QStringView(name).sliced(digits).toLongLong() : -1};
}

// Numbered entries come before unnumbered ones, then lower numbers first, so com2 comes before
// com10; then the natural order of device names, so ttyUSB9 comes before ttyUSB10.
bool comesFirst(const PortEntry &left, const PortEntry &right)
{
    if ((left.number > 0) != (right.number > 0))
        return left.number > 0;
    if (left.number != right.number)
        return left.number < right.number;
    return naturalKey(left.device) < naturalKey(right.device);
}

PortEntry::Use useOf(const QStringList &names)
{
    switch (PortSystem::lockHolder(names)) {
    case PortSystem::LockHolder::OtherProcess:
        return PortEntry::Use::OtherProgram;
    case PortSystem::LockHolder::ThisProcess:
        return PortEntry::Use::ThisCopy;
    case PortSystem::LockHolder::Nobody:
        break;
    }
    return PortEntry::Use::Free;
}

} // namespace

// Failed, and any value the switch does not name, fall through to the "not made" text.
QString PortCatalog::EntryResult::text(const QString &entryName) const
{
    switch (outcome) {
    case EntryOutcome::Created:
        return QStringLiteral("%1 now points to %2").arg(entryName, detail);
    case EntryOutcome::AlreadyThere:
        return QStringLiteral("%1 already points to %2").arg(entryName, detail);
    case EntryOutcome::PointsElsewhere:
        return QStringLiteral("%1 points elsewhere: %2").arg(entryName, detail);
    case EntryOutcome::NotALink:
        return QStringLiteral("%1 is %2 and is left alone").arg(entryName, detail);
    case EntryOutcome::NotNeeded:
        return QStringLiteral("%1 is numbered by the system").arg(entryName);
    case EntryOutcome::Failed:
        break;
    }
    return QStringLiteral("%1 not made: %2").arg(entryName, detail);
}

PortCatalog::PortCatalog(QString settingsFolder, QString stableNameFolder)
    : m_settingsFolder(std::move(settingsFolder))
    , m_stableNameFolder(std::move(stableNameFolder))
{
}

QString PortCatalog::entryPath(int number) const
{
    // Number 3 gives "com3" inside the settings folder.
    return QDir(m_settingsFolder).filePath(QStringLiteral("com%1").arg(number));
}

QList<PortEntry> PortCatalog::list(const QString &deviceOpenHere) const
{
    return list(systemPorts(), deviceOpenHere);
}

QList<PortEntry> PortCatalog::list(const QList<SystemPort> &systemPorts, const QString &deviceOpenHere) const
{
    // Merges the ports the system lists, the com entries of the settings folder and the stable
    // names. Each is placed by its canonical device, so a device reached under several names gets
    // one row. Numbers and use are filled in afterwards, and the list is sorted.
    QList<PortEntry> entries;
    QHash<QString, qsizetype> rowOfDevice; // by the device at the end of every link

    for (const SystemPort &port : systemPorts) {
        const QString device = PortSystem::canonicalDevice(port.device);
        // A port whose canonical device already has a row is skipped. An empty canonical device is
        // never matched, so such ports each keep their own row.
        if (!device.isEmpty() && rowOfDevice.contains(device))
            continue;
        PortEntry entry;
        entry.device = port.device;
        entry.description = port.description;
        entry.manufacturer = port.manufacturer;
        entry.serialNumber = port.serialNumber;
        entry.vendorId = port.vendorId;
        entry.productId = port.productId;
        entry.kind = PortSystem::kindOf(port.device, port.vendorId.has_value(), port.description);
        entry.listedBySystem = true;
        if (!device.isEmpty())
            rowOfDevice.insert(device, entries.size());
        entries.append(std::move(entry));
    }

#ifndef Q_OS_WIN
    // The entries by number, so that the lowest number of a device reached twice is its number.
    static const QRegularExpression comName(QStringLiteral("^com([1-9][0-9]{0,5})$"));
    QList<std::pair<int, QString>> comEntries;
    const QDir folder(m_settingsFolder);
    // QDir::System lists links that lead nowhere.
    const QStringList names = folder.entryList({QStringLiteral("com*")},
                                               QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // Only "com" followed by a number from 1 to 999999 without a leading zero counts; "com0" and
    // "com01" are skipped.
    for (const QString &name : names) {
        if (const QRegularExpressionMatch match = comName.match(name); match.hasMatch())
            comEntries.append({match.captured(1).toInt(), folder.filePath(name)});
    }
    // Sorting by number lets the lowest entry reaching a device claim it; later ones land in
    // otherNumbers.
    std::sort(comEntries.begin(), comEntries.end());

    for (const auto &[number, path] : comEntries) {
        const PortDevice reached = resolvePortDevice(path);
        const QString device = PortSystem::canonicalDevice(path);
        // An entry that reaches a device already listed adds its number and link to that row
        // rather than making a new one.
        if (!device.isEmpty() && rowOfDevice.contains(device)) {
            PortEntry &entry = entries[rowOfDevice.value(device)];
            if (entry.entryPath.isEmpty()) {
                entry.number = number;
                entry.entryPath = path;
                entry.entryTarget = reached.target;
            } else {
                entry.otherNumbers.append(number);
            }
            continue;
        }
        // An entry whose device has no row yet gets a row of its own, not listedBySystem.
        PortEntry entry;
        entry.number = number;
        entry.entryPath = path;
        entry.entryTarget = reached.target;
        entry.device = device; // empty for a link to an unplugged adapter
        entry.kind = PortSystem::kindOf(device, false, {});
        // Only rows with a device are registered, so each dead link keeps a separate row.
        if (!device.isEmpty())
            rowOfDevice.insert(device, entries.size());
        entries.append(std::move(entry));
    }
#endif

    if (!m_stableNameFolder.isEmpty()) {
        const QDir stableNames(m_stableNameFolder);
        // Names are read in order, so of several stable names for one device, the first by name is
        // kept.
        for (const QString &name : stableNames.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString path = stableNames.filePath(name);
            const QString device = PortSystem::canonicalDevice(path);
            // A stable name that reaches no device is left out.
            if (device.isEmpty())
                continue;
            if (const auto row = rowOfDevice.constFind(device); row != rowOfDevice.cend()) {
                PortEntry &entry = entries[*row];
                if (entry.stableName.isEmpty())
                    entry.stableName = path;
                continue;
            }
            PortEntry entry;
            entry.device = device;
            entry.stableName = path;
            entry.kind = PortSystem::kindOf(device, false, {});
            rowOfDevice.insert(device, entries.size());
            entries.append(std::move(entry));
        }
    }

    // Compared by canonical device, so any name of the open device matches.
    const QString openHere = deviceOpenHere.isEmpty() ? QString() : PortSystem::canonicalDevice(deviceOpenHere);
    for (PortEntry &entry : entries) {
        const QString device = entry.device.isEmpty() ? QString() : PortSystem::canonicalDevice(entry.device);
        if (device.isEmpty())
            continue;
        // A built-in port keeps the number that reaches it without an entry, unless an entry of
        // that number leads elsewhere.
        if (entry.number == 0) {
            const int own = PortSystem::ownPortNumber(entry.device);
            // The own number counts only if its com path reaches this same device.
            if (own > 0 && PortSystem::canonicalDevice(serialDeviceForPort(own, m_settingsFolder)) == device)
                entry.number = own;
        }
        // The device this copy has open is marked without asking the locks.
        if (!openHere.isEmpty() && device == openHere) {
            entry.use = PortEntry::Use::ThisCopy;
            continue;
        }
        // The lock is looked for under every name the device has here, since another program may
        // have opened it by any of them.
        QStringList lockedNames{device};
        if (entry.device != device)
            lockedNames.append(entry.device);
        if (!entry.stableName.isEmpty())
            lockedNames.append(entry.stableName);
        if (!entry.entryPath.isEmpty())
            lockedNames.append(entry.entryPath);
        entry.use = useOf(lockedNames);
    }

    // A stable sort keeps the order of the merge among entries comesFirst ranks equal.
    std::stable_sort(entries.begin(), entries.end(), comesFirst);
    return entries;
}

int PortCatalog::firstFreeNumber(const QList<PortEntry> &entries) const
{
    // Number 0 of unnumbered entries goes in too, but the search starts at 1. With taken {1, 2,
    // 4}, 3 is returned unless something named com3 is in the folder.
    QSet<int> taken;
    for (const PortEntry &entry : entries) {
        taken.insert(entry.number);
        for (const int number : entry.otherNumbers)
            taken.insert(number);
    }
    int number = 1;
    // The folder is asked too: it may have changed since the list was made.
    while (taken.contains(number) || PortSystem::entryKind(entryPath(number)) != PortSystem::EntryKind::Nothing)
        ++number;
    return number;
}

PortCatalog::EntryResult PortCatalog::makeEntry(int number, const QString &target, bool replaceOtherTarget) const
{
#ifdef Q_OS_WIN
    Q_UNUSED(number);
    Q_UNUSED(target);
    Q_UNUSED(replaceOtherTarget);
    return {EntryOutcome::NotNeeded, {}};
#else
    if (number < 1)
        return {EntryOutcome::Failed, QStringLiteral("port numbers count from 1")};
    if (target.isEmpty())
        return {EntryOutcome::Failed, QStringLiteral("no device to point to")};

    const QString path = entryPath(number);
    // A file or folder named like the entry is never touched; only a link or nothing is worked on.
    switch (PortSystem::entryKind(path)) {
    case PortSystem::EntryKind::Other:
        return {EntryOutcome::NotALink, QFileInfo(path).isDir() ? QStringLiteral("a folder") : QStringLiteral("a file")};
    case PortSystem::EntryKind::Nothing: {
        // symlink() refuses a name that has appeared meanwhile, whatever it is.
        if (!QFile::link(target, path)) {
            // If the name appeared after it was checked, the call starts again and takes it by its
            // kind; if the name is still free, the link could not be made.
            if (PortSystem::entryKind(path) != PortSystem::EntryKind::Nothing)
                return makeEntry(number, target, replaceOtherTarget);
            return {EntryOutcome::Failed, QStringLiteral("cannot make a link in %1").arg(m_settingsFolder)};
        }
        return {EntryOutcome::Created, target};
    }
    case PortSystem::EntryKind::SymbolicLink:
        break;
    }

    const QString current = PortSystem::linkTarget(path);
    // The link's text is compared as written, so two spellings of one path go on to the device
    // comparison below.
    if (current == target)
        return {EntryOutcome::AlreadyThere, target};
    // Another name of the same device (the bare node of a stable name, say) is no other device:
    // pointing it to the stable name takes nothing from the user.
    const QString reached = PortSystem::canonicalDevice(path);
    // Two empty canonical devices never count as the same device.
    const bool sameDevice = !reached.isEmpty() && reached == PortSystem::canonicalDevice(target);
    // The current target is reported, so the user can choose to replace it.
    if (!sameDevice && !replaceOtherTarget)
        return {EntryOutcome::PointsElsewhere, current};
    QString error;
    if (!PortSystem::pointLink(path, target, error))
        return {EntryOutcome::Failed, error};
    return {EntryOutcome::Created, target};
#endif
}

QList<PortEntry> PortCatalog::probeCandidates(const QList<PortEntry> &entries, bool includeBuiltIn)
{
    using Kind = PortSystem::DeviceKind;
    // Lower groups are asked first; within a group the list's own order stands.
    auto groupOf = [includeBuiltIn](const PortEntry &entry) -> int {
        // Bluetooth ports are never probed. Links the user made come first, then stable names, USB
        // adapters, other listed ports, and built-in ports last and only when asked for; unlisted
        // entries of no other group are left out.
        if (entry.kind == Kind::Bluetooth)
            return -1;
        if (!entry.entryPath.isEmpty())
            return 0; // the user made it: even one that leads to a built-in port
        if (!entry.stableName.isEmpty())
            return 1;
        if (entry.kind == Kind::UsbAdapter)
            return 2;
        if (entry.kind == Kind::BuiltIn)
            return includeBuiltIn ? 4 : -1;
        return entry.listedBySystem ? 3 : -1;
    };

    QList<std::pair<int, const PortEntry *>> grouped;
    for (const PortEntry &entry : entries) {
        if (const int group = groupOf(entry); group >= 0)
            grouped.append({group, &entry});
    }
    // A stable sort keeps the order within each group.
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](const auto &left, const auto &right) { return left.first < right.first; });

    QList<PortEntry> candidates;
    QSet<QString> devices;
    for (const auto &[group, entry] : grouped) {
        // A device reached under two names is asked once, under the first.
        const QString device = PortSystem::canonicalDevice(entry->device);
        // Entries without a canonical device are not deduplicated: each is kept.
        if (!device.isEmpty()) {
            if (devices.contains(device))
                continue;
            devices.insert(device);
        }
        candidates.append(*entry);
    }
    return candidates;
}
