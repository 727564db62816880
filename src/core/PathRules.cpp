/*
 * Implements the path rules as text scans built on one helper, forEachComponent(), which splits a
 * path at its slashes and skips empty parts. Comparisons go through anyRelation(), which compares
 * whole strings when both paths are already standard and otherwise walks the components.
 * Standardizing first checks whether there is anything to do and rebuilds the path only if there
 * is. Functions that return a std::string_view point into their argument or the caller's storage,
 * so that text must outlive the result.
 */
#include "core/PathRules.h"

namespace dravik::PathRules {
namespace {

// Calls `body` with each non-empty component after the root, in order;
// stops early when `body` returns false.
template <class Body>
void forEachComponent(std::string_view path, Body&& body) {
    std::size_t i = 0;
    const std::size_t n = path.size();
    while (i < n) {
        while (i < n && path[i] == '/') ++i;
        // Only slashes were left, so a trailing "/" yields no empty component.
        if (i == n) break;
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = n;
        if (!body(path.substr(i, end - i))) return;
        i = end;
    }
}

}  // namespace

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool isStandardized(std::string_view path) {
    if (path.empty()) return true;
    if (path == "/") return true;
    if (path.back() == '/') return false;
    bool standard = true;
    // Each component must start exactly one slash after the previous one ended. In "a//b", "a"
    // ends at 1, so the next is expected at 2 but begins at 3, and the path is not standard.
    std::size_t expected = path.front() == '/' ? 1 : 0;  // where the next component must begin
    std::size_t seen = 0;
    forEachComponent(path, [&](std::string_view c) {
        // Valid because the components are views into `path` itself, so the pointer difference is
        // the offset.
        std::size_t at = static_cast<std::size_t>(c.data() - path.data());
        if (at != expected || c == "." || c == "..") {
            standard = false;
            return false;
        }
        expected = at + c.size() + 1;
        ++seen;
        return true;
    });
    return standard && seen > 0;
}

std::string standardize(std::string_view path) {
    if (isStandardized(path)) return std::string(path);
    const bool absolute = isAbsolute(path);
    std::vector<std::string_view> kept;
    // Those entries must not be popped by a later "..": "../.." keeps both, while "../a/.." drops
    // only "a" and gives "..".
    std::size_t leadingUps = 0;  // ".." kept at the front of a relative path
    forEachComponent(path, [&](std::string_view c) {
        if (c == ".") return true;
        if (c == "..") {
            if (kept.size() > leadingUps) {
                kept.pop_back();
            } else if (!absolute) {
                // Nothing is left to take away, so a relative path keeps the "..". An absolute
                // path drops it, which makes "/../a" become "/a".
                kept.push_back(c);
                ++leadingUps;
            }
            return true;
        }
        kept.push_back(c);
        return true;
    });
    std::string out;
    out.reserve(path.size());
    if (absolute) out.push_back('/');
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out.push_back('/');
        out.append(kept[i]);
    }
    if (out.empty() && !path.empty()) out.push_back('.');  // "./" and the like name the working folder
    return out;
}

std::string standardizeFromRoot(std::string_view path) {
    if (isAbsolute(path)) return standardize(path);
    return standardize("/" + std::string(path));
}

std::string_view standardizedView(std::string_view path, std::string& storage) {
    if (isStandardized(path)) return path;
    // standardize() returns a finished string before `storage` is overwritten. When the path was
    // already standard, `storage` keeps its old content, so use the returned view and not
    // `storage`.
    storage = standardize(path);
    return storage;
}

std::vector<std::string_view> componentViews(std::string_view path) {
    std::vector<std::string_view> parts;
    // The root is a view of the path's own first character, so it lives as long as the other views
    // do.
    if (isAbsolute(path)) parts.push_back(path.substr(0, 1));
    forEachComponent(path, [&](std::string_view c) {
        parts.push_back(c);
        return true;
    });
    return parts;
}

std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> parts;
    for (auto c : componentViews(path)) parts.emplace_back(c);
    return parts;
}

namespace {

// -1: `child` is not `parent` nor inside it; 0: the same; 1: strictly inside.
int relation(std::string_view child, std::string_view parent) {
    // An absolute and a relative path are never related, even when their components match: "/a"
    // and "a" give -1.
    if (isAbsolute(child) != isAbsolute(parent)) return -1;
    std::vector<std::string_view> parentParts;
    forEachComponent(parent, [&](std::string_view c) {
        parentParts.push_back(c);
        return true;
    });
    std::size_t index = 0;
    bool matches = true;
    bool longer = false;
    forEachComponent(child, [&](std::string_view c) {
        // Every parent component has matched and the child still has one more, so it lies inside
        // and the rest need not be read.
        if (index == parentParts.size()) {
            longer = true;
            return false;
        }
        if (c != parentParts[index]) {
            matches = false;
            return false;
        }
        ++index;
        return true;
    });
    // The second test catches a child that ran out first: "/a" against "/a/b" matches one
    // component of two and gives -1.
    if (!matches || index < parentParts.size()) return -1;
    return longer ? 1 : 0;
}

// The common fast case: both already standard, compared as strings.
int standardRelation(std::string_view child, std::string_view parent) {
    if (child.size() < parent.size() || child.compare(0, parent.size(), parent) != 0) return -1;
    if (child.size() == parent.size()) return 0;
    // A shared prefix is not enough: "/a/bc" starts with "/a/b" but is its sibling, so the next
    // character must be "/". The root already ends in that slash and needs no such check.
    if (parent == "/" || (parent.empty() ? false : child[parent.size()] == '/')) return 1;
    return -1;
}

int anyRelation(std::string_view child, std::string_view parent) {
    // An empty parent goes to the component walk, where it has no components and so contains any
    // non-empty relative path.
    if (!parent.empty() && isStandardized(child) && isStandardized(parent)) return standardRelation(child, parent);
    return relation(child, parent);
}

}  // namespace

bool isDescendant(std::string_view child, std::string_view parent) { return anyRelation(child, parent) == 1; }

bool isSameOrDescendant(std::string_view child, std::string_view parent) { return anyRelation(child, parent) >= 0; }

std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // The root must be caught here, because the text after its only slash would be empty.
    if (path == "/") return path;
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string deletingLastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return "";
    while (slash > 0 && path[slash - 1] == '/') --slash;
    // The slash found is the leading one, so the parent is the root; cutting there would give ""
    // instead of "/".
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string_view pathExtension(std::string_view path) {
    const std::string_view name = lastComponent(path);
    const auto dot = name.rfind('.');
    // rfind() takes the last dot, so "a.tar.gz" gives "gz"; a dot at index 0 marks a hidden name,
    // not an extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::string_view deletingPathExtension(std::string_view name) {
    const std::string_view extension = pathExtension(name);
    // Also covers "a.", which keeps its dot because its extension is empty.
    if (extension.empty()) return name;
    return name.substr(0, name.size() - extension.size() - 1);
}

std::string appending(std::string_view base, std::string_view relative) {
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    std::string out(base);
    // Nothing to add, so the base comes back as it was, with any trailing "/" it had.
    if (relative.empty()) return out;
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(relative);
    return out;
}

std::string abbreviatingHome(std::string_view path, std::string_view home) {
    // The root as home would turn every path into "~/…"; it is no home to hide.
    if (home.empty() || home == "/") return std::string(path);
    if (path == home) return "~";
    // The slash check keeps siblings whole: for the home "/home/u", the path "/home/u2" has "2" at
    // index 7 and is not shortened.
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/')
        return "~" + std::string(path.substr(home.size()));
    return std::string(path);
}

}  // namespace dravik::PathRules
