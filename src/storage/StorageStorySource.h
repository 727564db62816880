#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/json/EnumTraits.h"

namespace dravik {

// The kind of observation behind a Story checkpoint.
enum class StorageStorySource { cleanupScan, diskMap, capacityReading };

namespace json {
template <>
struct EnumTraits<StorageStorySource> {
    static constexpr std::array cases{
        std::pair{StorageStorySource::cleanupScan, std::string_view("cleanupScan")},
        std::pair{StorageStorySource::diskMap, std::string_view("diskMap")},
        std::pair{StorageStorySource::capacityReading, std::string_view("capacityReading")},
    };
};
}  // namespace json

}  // namespace dravik
