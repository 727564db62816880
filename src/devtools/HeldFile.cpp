/*
 * Words the holders of a deleted file for a prompt; processes that share a name count once, and
 * two names appear in sorted order.
 */
#include "devtools/HeldFile.h"

#include <set>

namespace dravik {

std::string HeldFile::holderSummary() const {
    std::set<std::string> names;
    for (const auto& holder : holders) names.insert(holder.name);
    switch (names.size()) {
        case 0: return "an app";
        case 1: return *names.begin();
        case 2: return *names.begin() + " and " + *names.rbegin();
        default: return std::to_string(names.size()) + " apps";
    }
}

}  // namespace dravik
