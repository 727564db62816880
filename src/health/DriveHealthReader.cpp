/*
 * Builds each drive's health in layers: the diskutil dictionary seeds the value, the device
 * registry then fills identity and connection, and the SMART pages are applied last. physicalDisks
 * drives this for the whole machine, passing the dictionary it already fetched for a disk on to
 * health, so one diskutil query serves name, size and health alike. A disk that diskutil fails on
 * is skipped without ending the loop, and nothing is kept between calls.
 */
#include "health/DriveHealthReader.h"

#include <stdexcept>

#include "health/DriveRegistry.h"

namespace dravik {
namespace {

std::optional<std::int64_t> integerUnder(const PlistValue::Dictionary& info, const char* key) {
    const PlistValue* value = nullptr;
    if (const auto it = info.find(key); it != info.end()) value = &it->second;
    return value ? value->integer() : std::nullopt;
}

}  // namespace

DriveHealth DriveHealthReader::health(const std::string& name, const PlistValue::Dictionary& info,
                                      DriveSmart& smart) {
    DriveHealth health(info);
    const DriveRegistry registry = DriveRegistry::read(name, smart);
    health.model = registry.model;
    health.serialNumber = registry.serialNumber;
    health.firmware = registry.firmware;
    health.supportsTRIM = registry.supportsTRIM;
    health.connection = registry.connection();
    health.interconnect = registry.interconnect;

    DriveSmartPage log{};
    const int nvme = smart.readNVMe(name, log);
    // A drive that answers the NVMe read returns here, so the ATA read below is a fallback and its
    // two pages are never mixed with an NVMe log.
    if (nvme == DriveSmart::succeeded) {
        health.apply(log);
        return health;
    }
    DriveSmartPage data{}, thresholds{};
    const int ata = smart.readATA(name, data, thresholds);
    if (ata == DriveSmart::succeeded) health.apply(data, thresholds);
    else health.needsAdministrator = nvme == DriveSmart::noAccess || ata == DriveSmart::noAccess;
    return health;
}

DriveHealth DriveHealthReader::health(const std::string& name, const PlistValue::Dictionary& info) {
    return health(name, info, DriveSmart::system());
}

std::vector<DriveHealthReader::Disk> DriveHealthReader::physicalDisks(const DiskNaming& diskName,
                                                                     const DiskUtility& utility, DriveSmart& smart) {
    std::vector<Disk> disks;
    PlistValue::Dictionary listing;
    try {
        listing = utility.plist({"list", "-plist", "physical"}, "");
    } catch (const std::exception&) {
        return disks;  // no listing, no drives: nothing is reported from here
    }
    const PlistValue* wholes = nullptr;
    if (const auto it = listing.find("WholeDisks"); it != listing.end()) wholes = &it->second;
    if (!wholes || !wholes->array()) return disks;
    for (const PlistValue& entry : *wholes->array()) {
        const std::string* name = entry.string();
        if (!name) continue;
        PlistValue::Dictionary info;
        try {
            info = utility.info(*name);
        } catch (const std::exception&) {
            continue;  // a disk diskutil cannot describe is left out
        }
        // The exact bus text decides; a missing or non-string value keeps the disk. Checking
        // before health spares an image the SMART commands.
        if (const auto bus = info.find("BusProtocol");
            bus != info.end() && bus->second.string() && *bus->second.string() == "Disk Image")
            continue;
        Disk disk;
        disk.id = *name;
        disk.name = diskName(info);
        // TotalSize wins over Size, and an absent or non-integer value falls through, so a disk
        // with neither has size 0.
        disk.size = integerUnder(info, "TotalSize").value_or(integerUnder(info, "Size").value_or(0));
        disk.health = health(*name, info, smart);
        disks.push_back(std::move(disk));
    }
    return disks;
}

}  // namespace dravik
