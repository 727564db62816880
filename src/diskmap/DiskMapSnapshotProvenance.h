#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/json/EnumTraits.h"

namespace dravik {

// Where the tree of an inventory snapshot comes from.
enum class DiskMapSnapshotProvenance {
    cachedPreview,  // once at the start, from a saved map or checkpoint
    livePartial,    // while the scan runs
    partialResult,  // final result of a scan that was not complete
    validated       // final result of a complete scan
};

namespace json {
template <>
struct EnumTraits<DiskMapSnapshotProvenance> {
    static constexpr std::array cases{
        std::pair{DiskMapSnapshotProvenance::cachedPreview, std::string_view("cachedPreview")},
        std::pair{DiskMapSnapshotProvenance::livePartial, std::string_view("livePartial")},
        std::pair{DiskMapSnapshotProvenance::partialResult, std::string_view("partialResult")},
        std::pair{DiskMapSnapshotProvenance::validated, std::string_view("validated")},
    };
};
}  // namespace json

}  // namespace dravik
