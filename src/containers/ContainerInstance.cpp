#include "containers/ContainerInstance.h"

#include <string_view>

#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

std::string removingAll(std::string text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

}  // namespace

bool ContainerInstance::uses(const std::string& volumeName) const {
    for (const auto& mount : mounts)
        if (mount.Type == "volume" && mount.Name == volumeName) return true;
    return false;
}

std::optional<std::string> ContainerInstance::registryVolume() const {
    const std::string image = removingAll(imageName, "docker.io/library/");
    if (image != "registry:2" && image.rfind("registry:2.", 0) != 0) return std::nullopt;
    for (const auto& mount : mounts)
        if (mount.Type == "volume" && mount.Destination == "/var/lib/registry") return mount.Name;
    return std::nullopt;
}

void to_json(Json& j, const ContainerInstance::Mount& mount) {
    json::ObjectWriter(j).put("Type", mount.Type).put("Name", mount.Name).put("Destination", mount.Destination);
}

void from_json(const Json& j, ContainerInstance::Mount& mount) {
    json::ObjectReader r(j);
    r.required("Type", mount.Type);
    r.optional("Name", mount.Name);
    r.required("Destination", mount.Destination);
}

void to_json(Json& j, const ContainerInstance& container) {
    json::ObjectWriter(j)
        .put("id", container.id)
        .put("name", container.name)
        .put("imageID", container.imageID)
        .put("imageName", container.imageName)
        .put("running", container.running)
        .put("mounts", container.mounts)
        .put("logType", container.logType)
        .put("logOptions", container.logOptions)
        .put("paused", container.paused);
}

void from_json(const Json& j, ContainerInstance& container) {
    json::ObjectReader r(j);
    r.required("id", container.id);
    r.required("name", container.name);
    r.required("imageID", container.imageID);
    r.required("imageName", container.imageName);
    r.required("running", container.running);
    r.required("mounts", container.mounts);
    r.required("logType", container.logType);
    r.required("logOptions", container.logOptions);
    r.optional("paused", container.paused);
}

}  // namespace dravik
