/*
 * Connects the agent queries to the running system: live() looks up the application-support folder
 * once, when it is called, while the four functions capture nothing and ask the system again each
 * time they are invoked.
 */
#include "agent/AgentDataSource.h"

#include "cleanup/StorageVolumeCatalog.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "platform/Paths.h"

namespace dravik {

AgentDataSource AgentDataSource::live() {
    AgentDataSource source;
    source.baseURL = Paths::applicationSupportDirectory();
    source.volumes = [] { return StorageVolumeCatalog::deduplicatedAndSorted(StorageVolumeCatalog::mountedVolumes()); };
    source.liveStorage = [](const std::string& mountPath) { return StorageSnapshot::current(mountPath); };
    source.volumeIdentity = [](const std::string& path) { return StorageVolumeIdentity::current(path); };
    source.now = [] { return Date::now(); };
    return source;
}

}  // namespace dravik
