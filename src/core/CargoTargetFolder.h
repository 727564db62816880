#pragma once

#include <string>
#include <string_view>

namespace dravik {

// The file Cargo leaves at the top of every build ("target") folder.
inline constexpr std::string_view kCargoMarkerFile = ".rustc_info.json";

// True when `folder` holds a regular file ".rustc_info.json" (read with
// lstat), or else when its CACHEDIR.TAG names "cargo" in any letter case.
// The safe-path policy and the scan both ask it, so it lives beside the
// cache-tag reader rather than with the rest of the Cargo analysis.
bool isCargoTargetFolder(const std::string& folder);

}  // namespace dravik
