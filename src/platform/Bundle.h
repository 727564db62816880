#pragma once

#include <optional>
#include <string>

namespace dravik {

// Reads what an application bundle says of itself.
namespace Bundle {

// "CFBundleIdentifier" of the bundle's "Contents/Info.plist" (XML or
// binary property list). Nothing when the file is missing, not a regular
// file, larger than 4 MiB, unreadable or not a dictionary with that string.
std::optional<std::string> bundleIdentifier(const std::string& bundlePath);

}  // namespace Bundle
}  // namespace dravik
