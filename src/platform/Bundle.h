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
// Any string value of the same dictionary ("CFBundleDisplayName", …), with
// the same limits; an empty string is returned as it stands.
std::optional<std::string> infoString(const std::string& bundlePath, const std::string& key);

// The application's own bundle identifier.
inline constexpr const char* kMainBundleIdentifier = "lk.norvane.dravik";

// A file shipped with a program, as the main bundle's resources are: in
// "share/dravik" of the prefix that holds the program's "bin" folder
// ("/usr/bin/dravik" → "/usr/share/dravik/<name>"; the build tree lays its
// files out the same way beside the built program). Its path when it is a
// regular file there (links followed); nothing when it is not, or when the
// program's location is not known (empty) or not absolute.
std::optional<std::string> resource(const std::string& program, const std::string& name);
// The same for the running program (its location from the system, so a
// start through a link or a relative path finds the files it was installed with).
std::optional<std::string> mainResource(const std::string& name);

// The running application's version ("CFBundleShortVersionString"), as
// the build set it (DRAVIK_VERSION); nothing when the build gave none.
std::optional<std::string> mainShortVersion();
// The build number ("CFBundleVersion", DRAVIK_BUILD); nothing when empty.
std::optional<std::string> mainBuildVersion();

}  // namespace Bundle
}  // namespace dravik
