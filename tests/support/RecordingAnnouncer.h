#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/AccessibilityAnnouncing.h"

namespace dravik::test {

// Keeps every announcement in order instead of speaking it.
class RecordingAnnouncer : public AccessibilityAnnouncing {
public:
    void announce(const std::string& message, AnnouncementPriority priority) override {
        announcements.emplace_back(message, priority);
    }
    std::vector<std::pair<std::string, AnnouncementPriority>> announcements;
};

}  // namespace dravik::test
