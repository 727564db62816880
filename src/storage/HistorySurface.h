#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/json/EnumTraits.h"

namespace dravik {

// The two views of the History page, in the picker's order. A surface's
// raw value is also its title.
enum class HistorySurface { storageStory, cleanupHistory };

namespace json {
template <>
struct EnumTraits<HistorySurface> {
    static constexpr std::array cases{
        std::pair{HistorySurface::storageStory, std::string_view("Storage Story")},
        std::pair{HistorySurface::cleanupHistory, std::string_view("Cleanup Receipts")},
    };
};
}  // namespace json

constexpr std::string_view title(HistorySurface surface) { return rawValue(surface); }

}  // namespace dravik
