#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "core/ScanCategory.h"
#include "core/ScanProgressState.h"
#include "design/TXColor.h"

namespace dravik {

// How a category's row of the scan progress card stands.
enum class ScanRowState { complete, active, waiting, skipped, excluded, startupOnly };

// The row state of `category`: waiting before the first report; a skipped
// category is excluded or skipped on the startup volume (and for large
// files anywhere), and startup-only on any other volume.
ScanRowState scanRowState(ScanCategory category, const ScanProgressState* progress, bool isStartupVolume,
                          const std::set<ScanCategory>& excludedCategories);

struct ScanCategoryRowPresentation {
    enum class Trailing { none, text, spinner };

    ScanCategory category = ScanCategory::caches;
    ScanRowState state = ScanRowState::waiting;
    std::string title;
    std::string symbol;
    TXColor symbolColor = TXColor::secondary;
    TXColor tileColor = TXColor::surfaceMuted;
    std::string stateDetail;
    Trailing trailing = Trailing::none;
    std::string trailingText;
    // The findings' count and text are figures: medium weight, equal-width digits.
    bool trailingIsFigure = false;
    std::string accessibilitySummary;
    std::int64_t findings = 0;
    std::int64_t findingsBytes = 0;  // saturated sum

    bool operator==(const ScanCategoryRowPresentation&) const = default;
};

// One row from its state and what the scan found in its category so far.
ScanCategoryRowPresentation presentScanCategoryRow(ScanCategory category, ScanRowState state, std::int64_t findings,
                                                   std::int64_t findingsBytes);

struct ScanProgressPresentation {
    std::string headline;
    std::string subheadline = "Results appear as each category finishes.";
    std::string counter;  // "<done> / 7"
    std::string counterCaption = "categories";
    double fraction = 0;  // within [0, 1]
    std::string barLabel = "Scan progress";
    std::string barValue;  // "<done> of <total> categories complete"
    std::array<ScanCategoryRowPresentation, 7> rows;
    std::string privacyNote = "No file contents are opened";
    std::string privacySymbol = "lock.shield";
    std::string stopTitle = "Stop scan";

    bool operator==(const ScanProgressPresentation&) const = default;
};

// The card for the model's progress (null before the first report). Reads
// the findings in place, once.
ScanProgressPresentation presentScanProgress(const ScanProgressState* progress, bool isStartupVolume,
                                             const std::set<ScanCategory>& excludedCategories);

}  // namespace dravik
