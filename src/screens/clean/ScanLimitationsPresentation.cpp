/*
 * Builds the texts, issue rows and buttons of the sheet that explains a partial scan. The advice,
 * together with canOpenSettings, picks the explanation and the buttons. The snapshot then supplies
 * the findings count, the enabled categories, the limited locations and the skipped categories,
 * whatever the advice was. Buttons carry an action value rather than a callback, and at most one
 * of them is primary.
 */
#include "screens/clean/ScanLimitationsPresentation.h"

#include "screens/clean/ScanSnapshotLimits.h"

namespace dravik {

namespace {
using Button = ScanLimitationsPresentation::Button;
using Action = ScanLimitationsPresentation::Action;

// The separator goes in front of each title after the first, so two titles give "A, B" and an
// empty list gives an empty string.
std::string joined(const std::vector<ScanCategory>& categories) {
    std::string text;
    for (ScanCategory c : categories) {
        if (!text.empty()) text += ", ";
        text += displayTitle(c);
    }
    return text;
}
}  // namespace

ScanLimitationsPresentation presentScanLimitations(const ScanSnapshot& snapshot, ScanAccessAdvice advice,
                                                   bool canOpenSettings) {
    ScanLimitationsPresentation p;
    // Both templates start as not primary. The cases below copy them into p.buttons and promote
    // the copy they recommend, which leaves the templates unchanged.
    const Button scanAgain{"Scan again", false, Action::scanAgain, true, std::nullopt};
    const Button openSettings{"Open Settings…", false, Action::openFullDiskAccess, false, std::nullopt};
    switch (advice.value) {
        case ScanAccessAdvice::grantAccess:
            if (canOpenSettings) {
                p.explanation =
                    "The findings already shown are usable. For a more complete result, allow access and scan again.";
                p.buttons = {scanAgain, openSettings};
                // Index 1 is openSettings in the list just assigned, so this index has to follow
                // any change of that order.
                p.buttons[1].primary = true;
            } else {
                p.explanation = "The findings already shown are usable. For a more complete result, make these "
                                "locations readable to your account and scan again.";
                p.buttons = {scanAgain};
                p.buttons[0].primary = true;
            }
            break;
        case ScanAccessAdvice::reopen:
            p.explanation = "Access settings changed since Dravik opened. If you gave Dravik access to more folders, "
                            "reopen Dravik to use it.";
            p.buttons = {Button{"Reopen Dravik", true, Action::reopen, true,
                                "Quit and open Dravik again so the system applies the new access"}};
            // Inserted at the front so that the primary Reopen button stays last, at the right
            // end.
            if (canOpenSettings) p.buttons.insert(p.buttons.begin(), openSettings);
            break;
        case ScanAccessAdvice::scanAgain:
            p.explanation = "Dravik can read these locations now. Scan again to include them.";
            p.buttons = {scanAgain};
            p.buttons[0].primary = true;
            break;
        case ScanAccessAdvice::staysPrivate:
            p.explanation = "Dravik has the access it can have. The system keeps these locations to itself, so they stay out.";
            // No button is promoted, since this advice expects the locations to stay out after
            // another scan too.
            p.buttons = {scanAgain};
            break;
    }

    const std::size_t findings = snapshot.candidates.size();
    p.findingsSentence = std::to_string(findings) + " finding" + (findings == 1 ? "" : "s") +
                         " from readable locations in these enabled scan areas:";
    for (ScanCategory c : enabledScanCategories(snapshot)) p.enabledCategories.emplace_back(displayTitle(c));

    const std::vector<const ScanIssue*> limits = readLimitIssues(snapshot);
    // Stops at kListedIssues. With 8 limits, 6 become rows and the line below reads "+ 2 more
    // locations"; with exactly 6 that line stays unset.
    for (std::size_t i = 0; i < limits.size() && i < ScanLimitationsPresentation::kListedIssues; ++i) {
        const ScanIssue& issue = *limits[i];
        const bool unreadable = issue.kind == ScanIssue::Kind::unreadable;
        // The path flag follows redactedPath itself, so a title used in its place is not marked as
        // a path. A kind other than unreadable gets the lock and "Access limited".
        p.issues.push_back({unreadable ? "exclamationmark.triangle" : "lock",
                            issue.redactedPath.value_or(issue.title), issue.redactedPath.has_value(),
                            unreadable ? "Unreadable" : "Access limited"});
    }
    if (limits.size() > ScanLimitationsPresentation::kListedIssues) {
        const std::size_t more = limits.size() - ScanLimitationsPresentation::kListedIssues;
        p.moreLocations = "+ " + std::to_string(more) + " more location" + (more == 1 ? "" : "s");
    }
    if (!snapshot.skippedCategories.empty()) p.notEnabled = "Not enabled: " + joined(snapshot.skippedCategories);
    return p;
}

}  // namespace dravik
