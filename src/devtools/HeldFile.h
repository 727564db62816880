#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devtools/HeldFileHolder.h"

namespace dravik {

// A deleted file that processes still hold open: its space comes back only
// when the last holder lets go. Not stored.
struct HeldFile {
    std::uint64_t deviceID = 0;  // the whole dev_t, never narrowed
    std::uint64_t inode = 0;
    std::string path;  // where the file was
    std::int64_t bytes = 0;  // allocated bytes
    std::vector<HeldFileHolder> holders;  // by pid, ascending

    // The holders' distinct names for a prompt: "an app", "Mail",
    // "Mail and Preview", "3 apps".
    std::string holderSummary() const;

    bool operator==(const HeldFile&) const = default;
};

}  // namespace dravik
