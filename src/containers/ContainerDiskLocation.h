#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace dravik {

// One existing disk-image file of an engine.
struct ContainerDiskLocation {
    std::string path;                 // absolute; also the id
    std::int64_t allocatedBytes = 0;  // what the file occupies on disk, not its length

    const std::string& id() const { return path; }
    bool operator==(const ContainerDiskLocation&) const = default;
};

}  // namespace dravik

template <>
struct std::hash<dravik::ContainerDiskLocation> {
    std::size_t operator()(const dravik::ContainerDiskLocation& location) const noexcept {
        return std::hash<std::string>()(location.path) ^ (std::hash<std::int64_t>()(location.allocatedBytes) << 1);
    }
};
