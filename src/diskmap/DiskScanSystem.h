#pragma once

#include "platform/Clock.h"
#include "platform/DirectorySource.h"
#include "platform/ScanHost.h"
#include "platform/VolumeInfo.h"
#include "platform/VolumeLayout.h"

namespace dravik {

// What a volume scan reads through: the folder reader's source, volume
// facts, who scans, and the startup volume's layout. The services are not
// owned: the live ones last for the process, tests keep their fakes alive
// for as long as they use the system.
struct DiskScanSystem {
    const DirectorySource* directories = nullptr;
    const VolumeInfo* volumes = nullptr;
    ScanHost host;
    VolumeLayout layout;
    // Times the scan's progress reports; the system clock when null.
    Clock* clock = nullptr;

    // The running system: getdents64 folders, statx/statvfs volumes, the
    // process's user and home, the Linux layout, the system clock.
    static DiskScanSystem live();
};

}  // namespace dravik
