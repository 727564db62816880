/*
 * Lists the known container engines and derives from an engine's data its application, its disk
 * paths, its JSON form and its hash. Locations stay relative to the home folder until diskFiles()
 * joins them, so the table holds no user's path.
 */
#include "containers/ContainerEngine.h"

#include "core/Hashing.h"
#include "core/json/FieldTable.h"

namespace dravik {

std::optional<std::string> ContainerEngine::applicationBundleID() const {
    // Compared with the exact names in allCases(), so a name changed there must change here too.
    // Colima has no entry and gives nothing.
    if (rawValue == "OrbStack") return "dev.tovrin5.MacVirt";
    if (rawValue == "Docker Desktop") return "com.docker.docker";
    if (rawValue == "Rancher Desktop") return "io.rancherdesktop.app";
    return std::nullopt;
}

std::vector<std::string> ContainerEngine::diskFiles(const std::string& home) const {
    std::vector<std::string> files;
    files.reserve(storageLocations.size());
    for (const auto& location : storageLocations) {
        // The empty check must come first, as front() on an empty string is undefined. With home
        // "/Users/me", ".rd/disk" becomes "/Users/me/.rd/disk"; a trailing slash on home isn't
        // doubled.
        if (!location.empty() && location.front() == '/') {
            files.push_back(location);
        } else if (!home.empty() && home.back() == '/') {
            files.push_back(home + location);
        } else {
            files.push_back(home + "/" + location);
        }
    }
    return files;
}

const std::vector<ContainerEngine>& ContainerEngine::allCases() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. Each row follows the member order: name, socket, disk files.
    static const std::vector<ContainerEngine> engines{
        {"OrbStack",
         ".orbstack/run/docker.sock",
         {"Library/Group Containers/HUAQ24HBR6.dev.orbstack/data/data.img.raw",
          "Library/Group Containers/HUAQ24HBR6.dev.orbstack/data/data.img"}},
        {"Docker Desktop",
         ".docker/run/docker.sock",
         {"Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw",
          "Library/Containers/com.docker.docker/Data/vms/0/data/Docker.qcow2"}},
        {"Colima",
         ".colima/default/docker.sock",
         {".colima/_lima/colima/diffdisk", ".colima/_lima/colima/disk", ".colima/_lima/_disks/colima/datadisk"}},
        {"Rancher Desktop", ".rd/docker.sock", {"Library/Application Support/rancher-desktop/lima/0/diffdisk"}},
    };
    return engines;
}

// A cleanup receipt stores its whole engine, so these keys are part of saved receipts as well.
constexpr auto kContainerEngineFields = json::fields(
    json::key("rawValue", &ContainerEngine::rawValue),
    json::key("socketLocation", &ContainerEngine::socketLocation),
    json::key("storageLocations", &ContainerEngine::storageLocations));

void to_json(Json& j, const ContainerEngine& v) { kContainerEngineFields.write(j, v); }
void from_json(const Json& j, ContainerEngine& v) { kContainerEngineFields.read(j, v); }

}  // namespace dravik

// Uses the same three members that operator== compares, since equal engines must have equal
// hashes. The locations count in their order, as they do for equality.
std::size_t std::hash<dravik::ContainerEngine>::operator()(const dravik::ContainerEngine& engine) const noexcept {
    std::size_t seed = std::hash<std::string>()(engine.rawValue);
    dravik::hashCombine(seed, std::hash<std::string>()(engine.socketLocation));
    dravik::hashCombine(seed, engine.storageLocations.size());
    for (const auto& location : engine.storageLocations) dravik::hashCombine(seed, std::hash<std::string>()(location));
    return seed;
}
