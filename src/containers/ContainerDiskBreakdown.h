#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "containers/ContainerStorageSnapshot.h"

namespace dravik {

// What an engine's disk image holds, as the parts of a stacked bar.
struct ContainerDiskBreakdown {
    enum class Kind { volumes, images, buildCache, engine, freed, unaccounted };
    static constexpr std::array<Kind, 6> allKinds{Kind::volumes, Kind::images, Kind::buildCache,
                                                  Kind::engine,  Kind::freed,  Kind::unaccounted};

    struct Part {
        Kind kind;  // also the id
        std::string title;
        std::int64_t bytes = 0;
        std::string help;

        Kind id() const { return kind; }
        bool operator==(const Part&) const = default;
    };

    std::int64_t total = 0;   // the larger of the disk image's bytes and the counted parts
    std::vector<Part> parts;  // every part above 0 bytes

    // The volumes, images and build cache of the analysis, those above 0 bytes.
    static std::vector<Part> contents(const ContainerStorageSnapshot& snapshot);
    // Nothing when the disk size is unknown or not above 0, or no part is left.
    static std::optional<ContainerDiskBreakdown> make(const ContainerStorageSnapshot& snapshot,
                                                      std::optional<std::int64_t> diskBytes);

    bool operator==(const ContainerDiskBreakdown&) const = default;
};

}  // namespace dravik
