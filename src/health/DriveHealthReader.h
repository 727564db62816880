#pragma once

// Reads the health of the machine's physical drives: diskutil's
// information, the device registry and the drive's own SMART pages, merged
// into one DriveHealth per whole disk.
//
// Threads: stateless; every call blocks its caller (diskutil runs, device
// commands of at most five seconds each), so callers keep it off the main
// thread. Several calls may run at once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exfatgrow/DiskUtility.h"
#include "health/DriveHealth.h"
#include "platform/DriveSmart.h"
#include "platform/Plist.h"

namespace dravik {

class DriveHealthReader {
public:
    struct Disk {
        std::string id;    // the whole disk's identifier
        std::string name;  // display name
        std::int64_t size = 0;
        DriveHealth health;

        bool operator==(const Disk&) const = default;
    };

    // The display name of a whole disk from its info. The disk layouts own
    // that rule; the caller hands it in.
    using DiskNaming = std::function<std::string(const PlistValue::Dictionary& info)>;

    // Every physical whole disk but disk images, in diskutil's order. A
    // failing listing gives none; a disk diskutil cannot describe is left out.
    static std::vector<Disk> physicalDisks(const DiskNaming& diskName, const DiskUtility& utility = DiskUtility(),
                                           DriveSmart& smart = DriveSmart::system());

    // The health of whole disk `name` with diskutil's `info` of it. The
    // verdict always comes from diskutil; the SMART pages add the facts.
    static DriveHealth health(const std::string& name, const PlistValue::Dictionary& info, DriveSmart& smart);
    static DriveHealth health(const std::string& name, const PlistValue::Dictionary& info);
};

}  // namespace dravik
