#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// Paths normalised without touching the disk: empty, "/" and "." components
// are dropped, ".." removes the component before it (and nothing at the
// top). Links are not resolved.
namespace LexicalPath {

// The components of the normalised path, without the leading "/".
std::vector<std::string> components(std::string_view path);

// "/" followed by the normalised components joined by "/".
std::string normalized(std::string_view path);

// The components of `path` that follow those of `base`, when `path` lies
// strictly beneath `base`; nothing otherwise (a path is not beneath itself).
std::optional<std::vector<std::string>> relativeComponents(std::string_view path, std::string_view base);

// Whether the normalised `path` lies strictly beneath the normalised `base`
// (both as `normalized` returns them); cheaper than `relativeComponents`.
bool isStrictlyBeneath(std::string_view path, std::string_view base);

// The last component of `path` as a folder's name: "/" for the root, the
// path itself when it is empty.
std::string lastComponent(std::string_view path);

}  // namespace LexicalPath
}  // namespace dravik
