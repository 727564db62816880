#pragma once

#include <functional>

namespace dravik {

// The person's accessibility display settings the design system follows.
struct AccessibilityOptions {
    // Animated changes happen at once.
    bool reduceMotion = false;
    // Button borders thicken.
    bool increasedContrast = false;
    // Every translucent fill becomes an opaque palette fill.
    bool reduceTransparency = false;
    bool operator==(const AccessibilityOptions&) const = default;
};

// Where the options come from. Used on the main thread.
class AccessibilitySettings {
public:
    virtual ~AccessibilitySettings() = default;
    virtual AccessibilityOptions current() const = 0;
    // Runs on the main thread after `current()` changed; one observer.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

}  // namespace dravik
