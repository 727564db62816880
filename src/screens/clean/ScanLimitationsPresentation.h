#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ScanAccessAdvice.h"
#include "core/ScanSnapshot.h"

namespace dravik {

// What the scan-limitations sheet says about a partial result and which
// access buttons it offers under the current advice.
struct ScanLimitationsPresentation {
    enum class Action { scanAgain, openFullDiskAccess, reopen };
    struct Button {
        std::string title;
        bool primary = false;
        Action action = Action::scanAgain;
        // The sheet closes first; only opening the settings keeps it.
        bool closesSheet = true;
        std::optional<std::string> tooltip;
        bool operator==(const Button&) const = default;
    };
    struct IssueRow {
        std::string icon;
        // The redacted path, else the issue's title; plain text.
        std::string text;
        bool isPath = false;
        std::string label;
        bool operator==(const IssueRow&) const = default;
    };

    std::string symbol = "exclamationmark.shield";
    std::string title = "Some locations weren’t scanned";
    std::string explanation;
    std::string includedHeading = "Included in this result";
    std::string findingsSentence;
    std::vector<std::string> enabledCategories;
    std::string notIncludedHeading = "Not included";
    std::vector<IssueRow> issues;  // at most six
    std::optional<std::string> moreLocations;
    std::optional<std::string> notEnabled;
    std::string doneTitle = "Done";
    std::vector<Button> buttons;  // left to right, after the spacer

    static constexpr std::size_t kListedIssues = 6;
    bool operator==(const ScanLimitationsPresentation&) const = default;
};

// `canOpenSettings`: the desktop has a page that grants folder access. Where
// it has none (Linux), no button opens one and the advice says what to do.
ScanLimitationsPresentation presentScanLimitations(const ScanSnapshot& snapshot, ScanAccessAdvice advice,
                                                   bool canOpenSettings);

}  // namespace dravik
