#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace dravik {

// The numeric parts of a version text: one to four whole numbers of one to
// six ASCII digits each.
struct AppVersion {
    std::vector<int> parts;

    // Spaces and tabs around it are trimmed (line breaks are not); pieces
    // are split at every "." keeping empty ones. Nothing for any other form.
    static std::optional<AppVersion> parse(std::string_view text);
    // −1, 0 or 1, a missing part read as 0: 1.2 equals 1.2.0, 1.10 > 1.9.
    static int compare(const AppVersion& a, const AppVersion& b);
};

}  // namespace dravik
