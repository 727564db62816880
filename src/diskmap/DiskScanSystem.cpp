#include "diskmap/DiskScanSystem.h"

#include "core/PathRules.h"

namespace dravik {

DiskScanSystem DiskScanSystem::live() {
    DiskScanSystem system;
    system.directories = &DirectorySource::system();
    system.volumes = &VolumeInfo::system();
    system.host = ScanHost::current();
    system.host.home = PathRules::standardize(system.host.home);
    system.layout = VolumeLayout::forLinux(system.host.logicalPath(system.host.home).value_or(std::string()));
    system.clock = &Clock::system();
    return system;
}

}  // namespace dravik
