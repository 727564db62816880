/*
 * Tries numbered names in turn until an exclusive rename succeeds, letting the rename itself tell
 * whether a name is taken, so no separate existence check can go stale.
 */
#include "cleanup/StoreFiles.h"

#include <cerrno>
#include <cmath>
#include <system_error>

#include "core/Saturating.h"

namespace dravik::StoreFiles {
namespace {

constexpr int kSetAsideAttempts = 1000;

}  // namespace

std::optional<std::string> setAsideUnreadable(const std::string& folder, std::string_view fileName, Date now) {
    std::string_view name = fileName;
    if (name.ends_with(".json")) name.remove_suffix(5);
    const std::string file = inFolder(folder, fileName);
    const std::int64_t seconds = saturatingTruncate(std::floor(now.timeIntervalSince1970()));
    const std::string stem = inFolder(folder, std::string(name) + ".unreadable-" + std::to_string(seconds));
    // A plain rename would replace a file set aside earlier in the same second.
    for (int n = 1; n <= kSetAsideAttempts; ++n) {
        // With `now` at 1700000000.9, "a.json" is tried as "a.unreadable-1700000000.json", then as
        // "a.unreadable-1700000000-2.json".
        std::string target = n == 1 ? stem + ".json" : stem + "-" + std::to_string(n) + ".json";
        try {
            renameExclusive(file, target);
            return target;
        } catch (const std::system_error& e) {
            if (e.code().value() == ENOENT) return std::nullopt;
            // Only a taken name leads to another try; other errors would most likely repeat for
            // each name.
            if (e.code().value() != EEXIST) throw;
        }
    }
    // All the names were taken; the source has not been moved.
    throw std::system_error(EEXIST, std::generic_category(), stem);
}

}  // namespace dravik::StoreFiles
