#pragma once

// What container engines answer, as the container service reads it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/JsonCoding.h"

namespace dravik {

// What an engine's "/info" tells of it: the ID its daemon answers with,
// the host it runs on (host name and kernel release), its storage root and,
// from Podman only, the version of its image builder. All but ID may be
// absent.
struct EngineInfo {
    std::string ID;
    std::optional<std::string> Name;
    std::optional<std::string> KernelVersion;
    std::optional<std::string> DockerRootDir;
    std::optional<std::string> BuildahVersion;
};
void from_json(const Json& j, EngineInfo& info);

// The state of a helper container as the engine prints `.State`.
struct WorkerState {
    bool Running = false;
    std::string Status;
    int ExitCode = 0;
};
void from_json(const Json& j, WorkerState& state);

// An engine's "/system/df" answer: a required key must be there with its
// type, null counts as absent, other keys are ignored, and a size is only
// ever a JSON integer.
struct DiskUsage {
    struct Image {
        std::string Id;
        std::optional<std::vector<std::string>> RepoTags;
        std::optional<std::vector<std::string>> RepoDigests;
        std::int64_t Size = 0;
        std::optional<std::int64_t> SharedSize;
        std::int64_t Containers = 0;
    };
    struct Container {
        std::optional<std::int64_t> SizeRw;
    };
    struct Volume {
        struct Usage {
            std::int64_t Size = 0;
        };
        std::string Name;
        std::optional<std::string> CreatedAt;
        std::optional<std::map<std::string, std::string>> Labels;
        std::optional<Usage> UsageData;
    };
    struct Cache {
        std::int64_t Size = 0;
        std::optional<bool> Shared;
        std::optional<bool> InUse;
    };
    std::optional<std::int64_t> LayersSize;
    std::optional<std::vector<Image>> Images;
    std::optional<std::vector<Container>> Containers;
    std::optional<std::vector<Volume>> Volumes;
    std::optional<std::vector<Cache>> BuildCache;
};
void from_json(const Json& j, DiskUsage::Image& image);
void from_json(const Json& j, DiskUsage::Container& container);
void from_json(const Json& j, DiskUsage::Volume::Usage& usage);
void from_json(const Json& j, DiskUsage::Volume& volume);
void from_json(const Json& j, DiskUsage::Cache& cache);
void from_json(const Json& j, DiskUsage& usage);

// One image of an engine's "/images/json" answer: its ID and references.
struct ImageListEntry {
    std::string Id;
    std::optional<std::vector<std::string>> RepoTags;
    std::optional<std::vector<std::string>> RepoDigests;
};
void from_json(const Json& j, ImageListEntry& entry);

// A container's run state and restart policy, as registry work reads them.
struct RegistryRuntime {
    bool running = false;
    std::string startedAt;
    std::optional<std::string> restartPolicy;
    std::optional<std::int64_t> maximumRetryCount;

    // The policy as the engine's --restart option takes it back.
    std::string restartArgument() const;
};
void from_json(const Json& j, RegistryRuntime& runtime);

// A volume's creation time and labels as the engine prints them again
// before a cleanup; either may be absent or null.
struct VolumeIdentity {
    std::optional<std::string> CreatedAt;
    std::optional<std::map<std::string, std::string>> Labels;
};
void from_json(const Json& j, VolumeIdentity& identity);

}  // namespace dravik
