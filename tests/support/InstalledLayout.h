#pragma once

// What an installed Dravik is made of, for the tests that install it into
// a prefix and the package's test: the files, where the desktop looks for
// them, and the facts of the icons a desktop reads.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravik::test {

// The application's id: the name of its desktop entry, icon and metadata.
inline constexpr const char* kApplicationID = "lk.norvane.dravik";
// The hicolor sizes its icon comes in, besides the scalable one.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// Every file an installed Dravik brings, relative to its prefix, sorted.
std::vector<std::string> installedFiles();
// The files, links and anything else but folders under `prefix`, relative
// to it, sorted.
std::vector<std::string> filesUnder(const std::string& prefix);
// The width and height a PNG file's header gives; nothing for another file.
std::optional<std::pair<int, int>> pngSize(const std::string& path);

}  // namespace dravik::test
