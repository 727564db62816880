/*
 * Maps parsed engine JSON onto the answer structs, one from_json overload per type, and turns a
 * container's restart policy back into an option value. A key read as required lands in a plain
 * member, one read as optional in a std::optional, so a missing value stays distinct from zero,
 * false or an empty list. Nested answers such as DiskUsage build on the overloads of their element
 * types.
 */
#include "containers/ContainerEngineAnswers.h"

namespace dravik {

void from_json(const Json& j, EngineInfo& info) {
    json::ObjectReader r(j);
    r.required("ID", info.ID);
    r.optional("Name", info.Name);
    r.optional("KernelVersion", info.KernelVersion);
    r.optional("DockerRootDir", info.DockerRootDir);
    r.optional("BuildahVersion", info.BuildahVersion);
}

void from_json(const Json& j, WorkerState& state) {
    json::ObjectReader r(j);
    r.required("Running", state.Running);
    r.required("Status", state.Status);
    r.required("ExitCode", state.ExitCode);
}

void from_json(const Json& j, DiskUsage::Image& image) {
    json::ObjectReader r(j);
    r.required("Id", image.Id);
    r.optional("RepoTags", image.RepoTags);
    r.optional("RepoDigests", image.RepoDigests);
    r.required("Size", image.Size);
    r.optional("SharedSize", image.SharedSize);
    r.required("Containers", image.Containers);
}

void from_json(const Json& j, ImageListEntry& entry) {
    json::ObjectReader r(j);
    r.required("Id", entry.Id);
    r.optional("RepoTags", entry.RepoTags);
    r.optional("RepoDigests", entry.RepoDigests);
}

void from_json(const Json& j, DiskUsage::Container& container) {
    json::ObjectReader(j).optional("SizeRw", container.SizeRw);
}

void from_json(const Json& j, DiskUsage::Volume::Usage& usage) {
    json::ObjectReader(j).required("Size", usage.Size);
}

void from_json(const Json& j, DiskUsage::Volume& volume) {
    json::ObjectReader r(j);
    r.required("Name", volume.Name);
    r.optional("CreatedAt", volume.CreatedAt);
    r.optional("Labels", volume.Labels);
    r.optional("UsageData", volume.UsageData);
}

void from_json(const Json& j, DiskUsage::Cache& cache) {
    json::ObjectReader r(j);
    r.required("Size", cache.Size);
    r.optional("Shared", cache.Shared);
    r.optional("InUse", cache.InUse);
}

// No list is required, so an answer without one still decodes; code that adds up sizes has to test
// each list before it walks it.
void from_json(const Json& j, DiskUsage& usage) {
    json::ObjectReader r(j);
    r.optional("LayersSize", usage.LayersSize);
    r.optional("Images", usage.Images);
    r.optional("Containers", usage.Containers);
    r.optional("Volumes", usage.Volumes);
    r.optional("BuildCache", usage.BuildCache);
}

// The keys here start in lower case, unlike those of the other overloads, and must match whatever
// prints this JSON.
void from_json(const Json& j, RegistryRuntime& runtime) {
    json::ObjectReader r(j);
    r.required("running", runtime.running);
    r.required("startedAt", runtime.startedAt);
    r.optional("restartPolicy", runtime.restartPolicy);
    r.optional("maximumRetryCount", runtime.maximumRetryCount);
}

// A missing or empty policy becomes "no". "on-failure" with a count of 3 gives "on-failure:3";
// with 0 or no count it stays "on-failure".
std::string RegistryRuntime::restartArgument() const {
    if (!restartPolicy || restartPolicy->empty()) return "no";
    // Only on-failure takes a count: Docker refuses one on other policies, so "always" passes
    // through bare even when a count was read.
    if (*restartPolicy == "on-failure" && maximumRetryCount && *maximumRetryCount >= 1)
        return "on-failure:" + std::to_string(*maximumRetryCount);
    return *restartPolicy;
}

void from_json(const Json& j, VolumeIdentity& identity) {
    json::ObjectReader r(j);
    r.optional("CreatedAt", identity.CreatedAt);
    r.optional("Labels", identity.Labels);
}

}  // namespace dravik
