#pragma once

#include <string>

namespace dravik {

// Whether a file or folder is at `path`, following links: a dangling link,
// a loop or a path too long to look up counts as nothing there.
bool pathExistsFollowingLinks(const std::string& path);

}  // namespace dravik
