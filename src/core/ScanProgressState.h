#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "core/ScanCategory.h"

namespace dravik {

// What the scanner reports while it runs. Not stored.
struct ScanProgressState {
    enum class CategoryState { done, active, waiting, skipped };

    ScanCategory category = ScanCategory::caches;
    std::int64_t completedCategories = 0;
    std::int64_t totalCategories = 0;
    std::int64_t discoveredCount = 0;
    std::int64_t discoveredBytes = 0;
    std::vector<ScanCandidate> candidates;
    std::vector<ScanCategory> skippedCategories;
    std::optional<std::set<ScanCategory>> finishedCategories;  // when categories run side by side
    std::optional<std::set<ScanCategory>> activeCategories;

    CategoryState state(ScanCategory of) const;
    std::string headline() const;
    // The share of the categories done, within [0, 1]; 0 while none are counted.
    double fractionComplete() const;
    // What a category's scan is doing while it runs ("Checking regenerable caches").
    static std::string runningText(ScanCategory category);
};

}  // namespace dravik
