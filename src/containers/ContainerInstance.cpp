/*
 * Answers questions about a container's volumes from its mounts, and converts containers to and
 * from JSON. One field table per type serves both directions, so a key can't differ between
 * writing and reading.
 */
#include "containers/ContainerInstance.h"

#include <string_view>

#include "core/json/FieldTable.h"

namespace dravik {
namespace {

// The search resumes where the text was cut, since the rest has moved up to that position. `what`
// must not be empty, or the loop would never end.
std::string removingAll(std::string text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

}  // namespace

bool ContainerInstance::uses(const std::string& volumeName) const {
    // A mount without a name never matches, even for an empty `volumeName`.
    for (const auto& mount : mounts)
        if (mount.Type == "volume" && mount.Name == volumeName) return true;
    return false;
}

std::optional<std::string> ContainerInstance::registryVolume() const {
    const std::string image = removingAll(imageName, "docker.io/library/");
    // rfind at position 0 is a prefix test: "docker.io/library/registry:2.8" becomes
    // "registry:2.8" and passes, while "registry:20" does not.
    if (image != "registry:2" && image.rfind("registry:2.", 0) != 0) return std::nullopt;
    for (const auto& mount : mounts)
        if (mount.Type == "volume" && mount.Destination == "/var/lib/registry") return mount.Name;
    return std::nullopt;
}

constexpr auto kContainerInstanceMountFields = json::fields(
    json::key("Type", &ContainerInstance::Mount::Type),
    json::optionalKey("Name", &ContainerInstance::Mount::Name),
    json::key("Destination", &ContainerInstance::Mount::Destination));

void to_json(Json& j, const ContainerInstance::Mount& v) { kContainerInstanceMountFields.write(j, v); }
void from_json(const Json& j, ContainerInstance::Mount& v) { kContainerInstanceMountFields.read(j, v); }

// `paused` is the one optional key here, matching its optional field.
constexpr auto kContainerInstanceFields = json::fields(
    json::key("id", &ContainerInstance::id),
    json::key("name", &ContainerInstance::name),
    json::key("imageID", &ContainerInstance::imageID),
    json::key("imageName", &ContainerInstance::imageName),
    json::key("running", &ContainerInstance::running),
    json::key("mounts", &ContainerInstance::mounts),
    json::key("logType", &ContainerInstance::logType),
    json::key("logOptions", &ContainerInstance::logOptions),
    json::optionalKey("paused", &ContainerInstance::paused));

void to_json(Json& j, const ContainerInstance& v) { kContainerInstanceFields.write(j, v); }
void from_json(const Json& j, ContainerInstance& v) { kContainerInstanceFields.read(j, v); }

}  // namespace dravik
