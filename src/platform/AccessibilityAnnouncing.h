#pragma once

#include <string>

namespace dravik {

enum class AnnouncementPriority { low, medium, high };

// Speaks progress and outcomes of long work to assistive technologies, and
// does nothing when none is running. Models take it as an interface so they
// stay free of the toolkit; call it on the main thread.
class AccessibilityAnnouncing {
public:
    virtual ~AccessibilityAnnouncing() = default;
    virtual void announce(const std::string& message, AnnouncementPriority priority) = 0;
};

}  // namespace dravik
