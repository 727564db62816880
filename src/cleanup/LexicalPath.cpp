/*
 * Works on paths purely as text, so no call here depends on what exists on disk. `components` does
 * the splitting that `normalized` and `relativeComponents` build on, while `isStrictlyBeneath` and
 * `lastComponent` work straight on the characters. A relative path is treated as if it began at
 * the root: "a/b" normalises to "/a/b".
 */
#include "cleanup/LexicalPath.h"

namespace dravik::LexicalPath {

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> out;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (part == "..") {
            // ".." at the top is dropped, so "/../a" gives {"a"}.
            if (!out.empty()) out.pop_back();
        } else if (!part.empty() && part != ".") {
            out.emplace_back(part);
        }
        // `npos + 1` wraps to 0 and would remove nothing, so without this break the last component
        // would be read forever.
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

namespace {

// Already in normal form: absolute, no empty, "." or ".." component, no
// trailing "/". Most paths are, and need no splitting.
bool isNormal(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    if (path.size() == 1) return true;
    if (path.back() == '/') return false;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
    return true;
}

}  // namespace

std::string normalized(std::string_view path) {
    if (isNormal(path)) return std::string(path);
    std::string out;
    for (const auto& part : components(path)) {
        out += '/';
        out += part;
    }
    // No components are left for "", "/" or "/a/..", and all three become "/".
    return out.empty() ? "/" : out;
}

std::optional<std::vector<std::string>> relativeComponents(std::string_view path, std::string_view base) {
    auto inner = components(path);
    auto outer = components(base);
    if (inner.size() <= outer.size()) return std::nullopt;
    for (std::size_t i = 0; i < outer.size(); ++i)
        if (inner[i] != outer[i]) return std::nullopt;
    return std::vector<std::string>(inner.begin() + static_cast<std::ptrdiff_t>(outer.size()), inner.end());
}

bool isStrictlyBeneath(std::string_view path, std::string_view base) {
    // The root already ends in the slash that the general test looks for after `base`, so it needs
    // its own case.
    if (base == "/") return path.size() > 1;
    // The slash test keeps siblings out: "/a/bcd" starts with "/a/b" but has 'c' at index 4,
    // whereas "/a/b/c" has '/' there.
    return path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/';
}

std::string lastComponent(std::string_view path) {
    if (path.empty()) return std::string();
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return "/";
    std::string_view trimmed = path.substr(0, end + 1);
    std::size_t slash = trimmed.find_last_of('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

}  // namespace dravik::LexicalPath
