#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/json/EnumTraits.h"

namespace dravik {

// The areas of the startup volume that only an administrator can measure,
// in their fixed order. Stored by case name.
enum class ProtectedSpaceArea { spotlight, versions, fileEvents, softwareUpdates, systemData, sharedLibrary, systemLibrary };

namespace json {
template <>
struct EnumTraits<ProtectedSpaceArea> {
    static constexpr std::array cases{
        std::pair{ProtectedSpaceArea::spotlight, std::string_view("spotlight")},
        std::pair{ProtectedSpaceArea::versions, std::string_view("versions")},
        std::pair{ProtectedSpaceArea::fileEvents, std::string_view("fileEvents")},
        std::pair{ProtectedSpaceArea::softwareUpdates, std::string_view("softwareUpdates")},
        std::pair{ProtectedSpaceArea::systemData, std::string_view("systemData")},
        std::pair{ProtectedSpaceArea::sharedLibrary, std::string_view("sharedLibrary")},
        std::pair{ProtectedSpaceArea::systemLibrary, std::string_view("systemLibrary")},
    };
};
}  // namespace json

}  // namespace dravik
