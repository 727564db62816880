#pragma once

#include <functional>

#include "design/Appearance.h"

namespace dravik {

// The desktop's light or dark preference. The stored appearance preference
// comes first (see `effectiveAppearance`); this only answers for `system`.
// Used on the main thread.
class AppearanceSource {
public:
    virtual ~AppearanceSource() = default;
    // What the desktop asks for now; no match until it has answered.
    virtual AppearanceDescription systemAppearance() const = 0;
    // Runs on the main thread after `systemAppearance()` changed. One
    // observer: the design context that owns the source.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

}  // namespace dravik
