/*
 * Turns a version text into numbers and orders two of them part by part, so that 1.10 ranks above
 * 1.9.
 */
#include "settings/AppVersion.h"

#include <algorithm>

namespace dravik {

std::optional<AppVersion> AppVersion::parse(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    AppVersion version;
    for (;;) {
        const auto dot = text.find('.');
        const std::string_view piece = text.substr(0, dot);
        // The empty test refuses "1..2" and "1.2."; six digits keep the value at 999999 or less,
        // well within int; a fifth piece is refused before it is added.
        if (piece.empty() || piece.size() > 6 || version.parts.size() == 4) return std::nullopt;
        int value = 0;
        for (char c : piece) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        version.parts.push_back(value);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return version;
}

int AppVersion::compare(const AppVersion& a, const AppVersion& b) {
    // Runs to the longer length, so 1.2 against 1.2.1 is decided by 0 against 1.
    const std::size_t n = std::max(a.parts.size(), b.parts.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = i < a.parts.size() ? a.parts[i] : 0;
        const int y = i < b.parts.size() ? b.parts[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace dravik
