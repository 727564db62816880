#pragma once

#include <functional>

namespace dravik {

// Emptying the Trash from the map's browser.
struct DiskMapTrashAction {
    std::function<void()> empty;  // none: not offered
    bool isAvailable = false;
    bool isEmptying = false;
};

}  // namespace dravik
