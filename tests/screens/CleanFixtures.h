/*
 * Supplies a fixed time, ready-made scan candidates and a way to read back their names in order.
 */
#pragma once

#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik::test {

inline const Date kNow = Date::since1970(1'800'000'000.0);

// A candidate as a scan would report it; adjust fields in place.
inline ScanCandidate candidate(std::string name, ScanCategory category, std::int64_t size,
                               SafetyLevel safety = SafetyLevel::safe) {
    // The state and recovery fields keep their defaults, and with those a safe candidate counts as
    // cleanable.
    ScanCandidate c;
    // Random, so candidates differ by default; a test for repeated ids copies one over.
    c.id = Uuid::random();
    c.category = category;
    c.displayName = name;
    c.path = "/home/ann/" + name;
    c.redactedPath = "~/" + name;
    c.size = size;
    c.itemCount = 3;
    c.safety = safety;
    c.reason = "Found in " + name;
    return c;
}

inline std::vector<std::string> names(const std::vector<ScanCandidate>& list) {
    std::vector<std::string> out;
    for (const ScanCandidate& c : list) out.push_back(c.displayName);
    return out;
}

}  // namespace dravik::test
