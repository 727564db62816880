#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/json/EnumTraits.h"

namespace dravik {

// The areas of the startup volume that only an administrator can measure,
// in their fixed order. Stored by case name.
enum class ProtectedSpaceArea { spotlight, versions, fileEvents, softwareUpdates, systemData, sharedLibrary, systemLibrary };

inline constexpr std::array kProtectedSpaceAreas{
    ProtectedSpaceArea::spotlight,     ProtectedSpaceArea::versions,   ProtectedSpaceArea::fileEvents,
    ProtectedSpaceArea::softwareUpdates, ProtectedSpaceArea::systemData, ProtectedSpaceArea::sharedLibrary,
    ProtectedSpaceArea::systemLibrary,
};

// The folder measured for the area.
constexpr std::string_view protectedSpaceFolder(ProtectedSpaceArea area) {
    switch (area) {
        case ProtectedSpaceArea::spotlight: return "/System/Volumes/Data/.Spotlight-V100";
        case ProtectedSpaceArea::versions: return "/System/Volumes/Data/.DocumentRevisions-V100";
        case ProtectedSpaceArea::fileEvents: return "/System/Volumes/Data/.fseventsd";
        case ProtectedSpaceArea::softwareUpdates: return "/System/Volumes/Data/MobileSoftwareUpdate";
        case ProtectedSpaceArea::systemData: return "/private/var";
        case ProtectedSpaceArea::sharedLibrary: return "/Library";
        case ProtectedSpaceArea::systemLibrary: return "/System/Library";
    }
    return {};
}

// Whether only the part the person cannot see counts (the administrator's
// size less the person's), rather than the whole folder.
constexpr bool isMeasuredByDifference(ProtectedSpaceArea area) {
    return area == ProtectedSpaceArea::systemData || area == ProtectedSpaceArea::sharedLibrary ||
           area == ProtectedSpaceArea::systemLibrary;
}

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
