#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/VolumeInfoProvider.h"

namespace dravik::test {

// Stands for the system's volumes: the test fills in the mount table and the
// values of each mount; what it leaves out reads as unreadable or absent.
// Read-only once filled, so any thread may use it.
class FakeVolumeInfoProvider final : public VolumeInfoProvider {
public:
    std::optional<std::vector<MountEntry>> table = std::vector<MountEntry>{};
    std::vector<std::string> roots{"/media/", "/run/media/", "/mnt/"};
    std::map<std::string, VolumeResourceValues> values;       // by mount path
    std::map<std::string, VolumeIdentityValues> identities;   // by exact path
    std::map<std::string, VolumeSpace> spaces;                // by exact path
    std::set<std::string> writable;

    // Adds a mount table line for `mountPoint`.
    MountEntry& mount(const std::string& mountPoint, const std::string& type = "ext4",
                      const std::string& root = "/") {
        MountEntry e;
        e.mountID = table->size() + 20;
        e.mountPoint = mountPoint;
        e.fileSystemType = type;
        e.root = root;
        e.source = "/dev/fake" + std::to_string(table->size());
        table->push_back(e);
        return table->back();
    }

    std::optional<std::vector<MountEntry>> mountTable() const override { return table; }
    std::vector<std::string> volumeRoots() const override { return roots; }
    std::optional<VolumeResourceValues> resourceValues(const std::string& mountPath) const override {
        auto it = values.find(mountPath);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    VolumeIdentityValues identityValues(const std::string& path) const override {
        auto it = identities.find(path);
        return it == identities.end() ? VolumeIdentityValues{} : it->second;
    }
    std::optional<VolumeSpace> space(const std::string& path) const override {
        auto it = spaces.find(path);
        if (it == spaces.end()) return std::nullopt;
        return it->second;
    }
    bool isWritable(const std::string& path) const override { return writable.count(path) > 0; }
};

}  // namespace dravik::test
