#pragma once

#include <optional>
#include <string>

namespace dravik {

// The newest release found that is newer than the running version.
struct AvailableRelease {
    std::string version;   // the release's display version, e.g. 2.4
    std::string notesURL;  // its release notes page

    bool operator==(const AvailableRelease&) const = default;

    // Compact JSON with exactly the keys "version" and "notesURL".
    std::string encoded() const;
    // Both keys required, other keys ignored; nothing for anything else.
    static std::optional<AvailableRelease> decoded(const std::string& bytes);
};

}  // namespace dravik
