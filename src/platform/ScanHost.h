#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// Who scans and where the startup volume's "/" lies. On a running system
// the root prefix is empty; tests set it to a temporary folder so that a
// startup-volume plan reads that folder as "/" and touches nothing else.
struct ScanHost {
    std::uint32_t uid = 0;
    std::string home;        // the person's home, an absolute standardised path (under the prefix)
    std::string rootPrefix;  // empty, or an absolute path without trailing "/"

    // The process's own user and home folder, no prefix.
    static ScanHost current();

    // The path of the startup volume's root: "/" or the prefix.
    std::string startupRoot() const { return rootPrefix.empty() ? std::string("/") : rootPrefix; }
    // `path` as seen from the startup root ("/" for the root itself);
    // nothing when it lies outside it.
    std::optional<std::string> logicalPath(std::string_view path) const;
    // The real path of a path written from the startup root.
    std::string physicalPath(std::string_view logical) const;
};

}  // namespace dravik
