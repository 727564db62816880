#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json/JsonFwd.h"

namespace dravik {

// A Docker-compatible container engine running in a virtual-machine disk
// image. Locations that begin with "/" are absolute; any other is relative
// to the person's home folder.
struct ContainerEngine {
    std::string rawValue;        // the display name
    std::string socketLocation;  // the Unix socket of the engine's API; also its id
    std::vector<std::string> storageLocations;  // disk-image files, which need not exist

    const std::string& id() const { return socketLocation; }

    // The bundle identifier of the engine's application, chosen by the name alone.
    std::optional<std::string> applicationBundleID() const;
    // One path per storage location, in order.
    std::vector<std::string> diskFiles(const std::string& home) const;

    // OrbStack, Docker Desktop, Colima, Rancher Desktop, in this order.
    static const std::vector<ContainerEngine>& allCases();

    bool operator==(const ContainerEngine&) const = default;
};

void to_json(Json& j, const ContainerEngine& engine);
void from_json(const Json& j, ContainerEngine& engine);

}  // namespace dravik

template <>
struct std::hash<dravik::ContainerEngine> {
    std::size_t operator()(const dravik::ContainerEngine& engine) const noexcept;
};
