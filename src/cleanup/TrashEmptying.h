#pragma once

#include <stop_token>

#include "cleanup/TrashEmptyingResult.h"

namespace dravik {

// Empties the person's Trash; the application model holds it through this
// interface so tests can stand in for it.
class TrashEmptying {
public:
    virtual ~TrashEmptying() = default;
    // Blocks until done; never throws.
    virtual TrashEmptyingResult emptyTrash(std::stop_token stop) = 0;
};

}  // namespace dravik
