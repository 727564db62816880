#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/JsonFwd.h"

namespace dravik {

// One container, as the engine's inspect command describes it.
struct ContainerInstance {
    // One mount, with the engine's own keys.
    struct Mount {
        std::string Type;                 // "volume" for a named volume
        std::optional<std::string> Name;  // the volume name of a volume mount
        std::string Destination;          // the path inside the container
        bool operator==(const Mount&) const = default;
    };

    std::string id;
    std::string name;
    std::string imageID;
    std::string imageName;  // the reference it was created with, such as "registry:2"
    bool running = false;
    std::vector<Mount> mounts;
    std::string logType;
    std::map<std::string, std::string> logOptions;
    std::optional<bool> paused;

    // Whether a volume mount names `volumeName`.
    bool uses(const std::string& volumeName) const;
    // The volume holding a local image registry's data, when this container
    // is a version 2 registry with a volume at /var/lib/registry.
    std::optional<std::string> registryVolume() const;

    bool operator==(const ContainerInstance&) const = default;
};

void to_json(Json& j, const ContainerInstance::Mount& mount);
void from_json(const Json& j, ContainerInstance::Mount& mount);
void to_json(Json& j, const ContainerInstance& container);
void from_json(const Json& j, ContainerInstance& container);

}  // namespace dravik
