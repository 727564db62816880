/*
 * Turns a progress report into what a display needs: a state for each category, a completed
 * fraction and a line of text. The state comes from the finished and active sets when both are
 * present, otherwise from the category's position in the fixed order. Nothing here changes the
 * report.
 */
#include "core/ScanProgressState.h"

#include <algorithm>

namespace dravik {

ScanProgressState::CategoryState ScanProgressState::state(ScanCategory of) const {
    if (std::find(skippedCategories.begin(), skippedCategories.end(), of) != skippedCategories.end())
        return CategoryState::skipped;
    // Both sets must be present, as one alone falls through to the positional rule. A category in
    // both reads as done.
    if (finishedCategories && activeCategories) {
        if (finishedCategories->count(of)) return CategoryState::done;
        if (activeCategories->count(of)) return CategoryState::active;
        return CategoryState::waiting;
    }
    // Assumes categories run one after another in kAllScanCategories order: with
    // completedCategories at 2, positions 0 and 1 are done, 2 is active and the rest wait.
    auto position = static_cast<std::int64_t>(
        std::find(kAllScanCategories.begin(), kAllScanCategories.end(), of) - kAllScanCategories.begin());
    if (position < completedCategories) return CategoryState::done;
    if (position == completedCategories) return CategoryState::active;
    return CategoryState::waiting;
}

double ScanProgressState::fractionComplete() const {
    if (totalCategories < 1) return 0.0;
    return std::clamp(static_cast<double>(completedCategories) / static_cast<double>(totalCategories), 0.0, 1.0);
}

std::string ScanProgressState::headline() const {
    if (activeCategories && activeCategories->size() > 1)
        return "Checking " + std::to_string(activeCategories->size()) + " areas at once";
    return runningText(category);
}

std::string ScanProgressState::runningText(ScanCategory category) {
    switch (category) {
        case ScanCategory::caches: return "Checking regenerable caches";
        case ScanCategory::logs: return "Reading old logs and diagnostics";
        case ScanCategory::installers: return "Finding old installers";
        case ScanCategory::trash: return "Reviewing the Trash";
        case ScanCategory::leftovers: return "Checking application leftovers";
        case ScanCategory::largeFiles: return "Mapping large personal files";
        case ScanCategory::developer: return "Finding build output and developer caches";
    }
    // Reached only by a value outside the listed cases.
    return {};
}

}  // namespace dravik
