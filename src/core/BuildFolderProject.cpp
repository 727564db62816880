/*
 * Names a build folder's project by climbing from the folder past wrapper names, working on the
 * path text alone.
 */
#include "core/BuildFolderProject.h"

#include <algorithm>
#include <array>
#include <deque>

#include "core/PathRules.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

constexpr std::array<std::string_view, 15> kWrapperFolders{
    "target", "src-tauri", "src",    "rust", "native",  "build",    "desktop", "app",
    "apps",   "web",       "client", "server", "mobile", "packages", "crates"};

// Counts the wrappers only; with the build folder itself, `names` can reach four.
constexpr std::size_t kMaxNames = 3;

bool isWrapper(std::string_view name) {
    // Ignores case in the name, so the list above has to stay in lower case.
    return std::find(kWrapperFolders.begin(), kWrapperFolders.end(), lowercased(name)) != kWrapperFolders.end();
}

}  // namespace

BuildFolderProject buildFolderProject(std::string_view buildFolder) {
    std::string dir = PathRules::standardize(buildFolder);
    std::deque<std::string> names{std::string(PathRules::lastComponent(dir))};
    dir = PathRules::deletingLastComponent(dir);
    // For "a/app/src/rust/native/target" this adds native, rust and src, then stops at four names.
    // So "app" becomes the project although it is in the wrapper list.
    while (names.size() <= kMaxNames && isWrapper(PathRules::lastComponent(dir))) {
        names.emplace_front(PathRules::lastComponent(dir));
        dir = PathRules::deletingLastComponent(dir);
    }
    std::string inside;
    for (const auto& name : names) inside += (inside.empty() ? "" : "/") + name;
    return {std::string(PathRules::lastComponent(dir)), inside};
}

}  // namespace dravik
