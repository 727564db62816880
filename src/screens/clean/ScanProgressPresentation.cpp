/*
 * Turns the state of a scan into the texts, symbols, colours and figures of a progress card with
 * one row per category. The card builder fills the headline and bar first, then tallies the
 * findings so far by category. Last, it resolves each category's state and hands that state and
 * the tally to the row builder. These functions keep no state of their own, so a fresh card can be
 * built from the same inputs on every report.
 */
#include "screens/clean/ScanProgressPresentation.h"

#include <algorithm>
#include <cmath>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"

namespace dravik {

ScanRowState scanRowState(ScanCategory category, const ScanProgressState* progress, bool isStartupVolume,
                          const std::set<ScanCategory>& excludedCategories) {
    // Without a report, exclusions and the kind of volume are not looked at, so even an excluded
    // category reads as waiting at first.
    if (!progress) return ScanRowState::waiting;
    switch (progress->state(category)) {
        case ScanProgressState::CategoryState::done: return ScanRowState::complete;
        case ScanProgressState::CategoryState::active: return ScanRowState::active;
        case ScanProgressState::CategoryState::waiting: return ScanRowState::waiting;
        // The one state that does not settle the row: why a category was skipped depends on the
        // volume and the exclusions, tested below.
        case ScanProgressState::CategoryState::skipped: break;
    }
    // The order matters: the exclusion is consulted only where the category could have run. On
    // another volume an excluded caches category therefore reads as startup-only, while excluded
    // large files still read as excluded.
    if (category == ScanCategory::largeFiles || isStartupVolume)
        return excludedCategories.contains(category) ? ScanRowState::excluded : ScanRowState::skipped;
    return ScanRowState::startupOnly;
}

ScanCategoryRowPresentation presentScanCategoryRow(ScanCategory category, ScanRowState state, std::int64_t findings,
                                                   std::int64_t findingsBytes) {
    ScanCategoryRowPresentation r;
    r.category = category;
    r.state = state;
    r.title = std::string(displayTitle(category));
    r.findings = findings;
    r.findingsBytes = findingsBytes;
    // Only a complete row takes the accent colours. The other five states share the muted pair, so
    // they differ by symbol and words alone.
    const bool complete = state == ScanRowState::complete;
    r.symbolColor = complete ? TXColor::accentDeep : TXColor::secondary;
    r.tileColor = complete ? TXColor::accentSoft : TXColor::surfaceMuted;
    using T = ScanCategoryRowPresentation::Trailing;
    switch (state) {
        case ScanRowState::complete:
            r.symbol = "checkmark";
            r.stateDetail = "Complete";
            r.trailing = T::text;
            r.trailingIsFigure = true;
            // The count alone decides here. With no findings, findingsBytes is stored in the row
            // but left out of both texts.
            if (findings > 0) {
                const std::string size = SharedFormatters::shared().bytes(findingsBytes);
                r.trailingText = SharedFormatters::shared().count(findings) + " · " + size;
                // "findings" also for one: the sentence reads as a tally.
                r.accessibilitySummary =
                    "Complete. " + std::to_string(findings) + " findings totaling " + size + ".";
            } else {
                r.trailingText = "Nothing found";
                r.accessibilitySummary = "Complete. Nothing found.";
            }
            break;
        case ScanRowState::active:
            r.symbol = "ellipsis";
            r.stateDetail = ScanProgressState::runningText(category);
            // The running text serves both the visible detail and the spoken summary, so the two
            // cannot drift apart. trailingText stays empty because the spinner takes its place.
            r.trailing = T::spinner;
            r.accessibilitySummary = "Scanning. " + r.stateDetail + ".";
            break;
        case ScanRowState::waiting:
            r.symbol = "circle";
            r.stateDetail = "Waiting";
            // trailing keeps its default of none here, so a waiting row shows nothing at its end.
            r.accessibilitySummary = "Waiting.";
            break;
        case ScanRowState::skipped:
            r.symbol = "minus";
            r.stateDetail = "Optional · Enable in Settings › Scanning";
            r.trailing = T::text;
            r.trailingText = "Not scanned";
            r.accessibilitySummary = "Optional category not scanned.";
            break;
        case ScanRowState::excluded:
            r.symbol = "minus";
            r.stateDetail = "Excluded in Settings";
            r.trailing = T::text;
            r.trailingText = "Excluded";
            r.accessibilitySummary = "Excluded in Settings.";
            break;
        case ScanRowState::startupOnly:
            r.symbol = "minus";
            r.stateDetail = "Startup-volume category · Not scanned here";
            r.trailing = T::text;
            r.trailingText = "Startup only";
            r.accessibilitySummary = "Available only when scanning the startup volume.";
            break;
    }
    return r;
}

ScanProgressPresentation presentScanProgress(const ScanProgressState* progress, bool isStartupVolume,
                                             const std::set<ScanCategory>& excludedCategories) {
    ScanProgressPresentation p;
    p.headline = progress ? progress->headline() : "Starting the scan";
    // Before the first report the card reads "0 / 7" and "0 of 7 categories complete", and the
    // fraction keeps its default of 0.
    const std::int64_t done = progress ? progress->completedCategories : 0;
    const std::int64_t total = progress ? progress->totalCategories : 7;
    p.counter = std::to_string(done) + " / 7";
    if (progress) p.fraction = progress->fractionComplete();
    p.barValue = std::to_string(done) + " of " + std::to_string(total) + " categories complete";

    // One pass over the findings, read in place.
    std::array<std::int64_t, 7> counts{};
    std::array<std::int64_t, 7> bytes{};
    if (progress)
        for (const ScanCandidate& c : progress->candidates) {
            // The category's numeric value is the index. A negative value would become a huge
            // unsigned number, so the single bounds test below covers both ends and a stray
            // category is left out of the tally.
            const auto i = static_cast<std::size_t>(c.category);
            if (i >= counts.size()) continue;
            ++counts[i];
            // Sizes add up with saturation, since signed overflow would be undefined behaviour.
            bytes[i] = saturatingAdd(bytes[i], c.size);
        }
    // The tallies are indexed by enum value but read here by position in kAllScanCategories. The
    // two must agree, and the list must not outgrow the seven slots, or rows would show another
    // category's figures or be written past the end.
    for (std::size_t i = 0; i < kAllScanCategories.size(); ++i) {
        const ScanCategory category = kAllScanCategories[i];
        p.rows[i] = presentScanCategoryRow(
            category, scanRowState(category, progress, isStartupVolume, excludedCategories), counts[i], bytes[i]);
    }
    return p;
}

}  // namespace dravik
