#pragma once

// Rewrites files in place in the compressed form and back.

#include <string>
#include <vector>

#include "platform/CompressedFileStore.h"
#include "platform/Date.h"

namespace dravik {

struct CompressionWriter {
    // Clears every leftover working copy in `folders` and every folder below
    // them on the same device (mount points are not entered), as
    // CompressionLeftovers::clear does with `before` as the cut-off. A
    // folder that cannot be listed, or no longer exists, is passed over.
    // Answers the full paths of the versions kept. One listing buffer
    // serves the whole call; it runs on the calling thread and is not
    // cancelled: it is the start-up cleanup after an interrupted run.
    static std::vector<std::string> removeLeftovers(const std::vector<std::string>& folders, Date before,
                                                    const CompressedFileStore& store = CompressedFileStore::system());
};

}  // namespace dravik
