#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/json/EnumTraits.h"

namespace dravik {

// The storage domains of the Storage Story, in their order. Declared here
// because a finished whole-disk scan carries bytes per domain; the Story
// owns their titles and summariser and reuses these types.
enum class StorageDomain {
    downloads,
    documents,
    media,
    developerData,
    applications,
    applicationData,
    otherUserFiles,
    otherVolumes,
    systemManaged,
    unmapped,
    other
};

// One domain's bytes.
struct StorageDomainTotal {
    StorageDomain domain = StorageDomain::other;
    std::int64_t bytes = 0;
    bool operator==(const StorageDomainTotal&) const = default;
};

namespace json {
template <>
struct EnumTraits<StorageDomain> {
    static constexpr std::array cases{
        std::pair{StorageDomain::downloads, std::string_view("downloads")},
        std::pair{StorageDomain::documents, std::string_view("documents")},
        std::pair{StorageDomain::media, std::string_view("media")},
        std::pair{StorageDomain::developerData, std::string_view("developerData")},
        std::pair{StorageDomain::applications, std::string_view("applications")},
        std::pair{StorageDomain::applicationData, std::string_view("applicationData")},
        std::pair{StorageDomain::otherUserFiles, std::string_view("otherUserFiles")},
        std::pair{StorageDomain::otherVolumes, std::string_view("otherVolumes")},
        std::pair{StorageDomain::systemManaged, std::string_view("systemManaged")},
        std::pair{StorageDomain::unmapped, std::string_view("unmapped")},
        std::pair{StorageDomain::other, std::string_view("other")},
    };
};
}  // namespace json

}  // namespace dravik
