#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/json/EnumTraits.h"

namespace dravik {

// The storage areas of the Overview page. Declared here because a finished
// whole-disk scan carries bytes per area; the storage overview owns their
// titles, colours and path rules and reuses this type.
enum class OverviewStorageKind {
    applications,
    personalFiles,
    developerTools,
    containers,
    aiModels,
    creativeMedia,
    backups,
    cloudFiles,
    system
};

namespace json {
template <>
struct EnumTraits<OverviewStorageKind> {
    static constexpr std::array cases{
        std::pair{OverviewStorageKind::applications, std::string_view("applications")},
        std::pair{OverviewStorageKind::personalFiles, std::string_view("personalFiles")},
        std::pair{OverviewStorageKind::developerTools, std::string_view("developerTools")},
        std::pair{OverviewStorageKind::containers, std::string_view("containers")},
        std::pair{OverviewStorageKind::aiModels, std::string_view("aiModels")},
        std::pair{OverviewStorageKind::creativeMedia, std::string_view("creativeMedia")},
        std::pair{OverviewStorageKind::backups, std::string_view("backups")},
        std::pair{OverviewStorageKind::cloudFiles, std::string_view("cloudFiles")},
        std::pair{OverviewStorageKind::system, std::string_view("system")},
    };
};
}  // namespace json

}  // namespace dravik
