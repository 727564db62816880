/*
 * Turns one set of Clean page inputs into everything the page draws: a header, exactly one body,
 * and the content of that body. present() is the entry point. It builds the header, sorts the
 * candidates into a shared list, then picks the body by a chain of tests whose order matters. Only
 * the review body goes on to presentReview, which adds the notices, splits the shared list into
 * sections and leaves their groups holding pointers into it. Nothing here calls the model or reads
 * a clock, so the same inputs give the same page.
 */
#include "screens/clean/CleanPagePresentation.h"

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

CleanPageHeader presentHeader(const CleanPageInputs& in) {
    CleanPageHeader h;
    const std::string& name = in.volume.name;
    const bool neverScanned = in.status == ScanStatus::neverScanned;
    // A refresh outranks the plain scan title, so a rescan after cleanup reads as a refresh even
    // while isScanning is also set. The subtitle below tests only the scan.
    h.title = in.isRefreshingCleanupResults ? "Refreshing cleanup results"
              : in.isScanning               ? "Scanning " + name
                                            : "Cleanup";
    h.subtitle = in.isScanning   ? "Reading storage locally. No files will be changed."
                 : neverScanned ? "A careful path from scan to Trash"
                                : in.lastScanLabel;
    // The link needs a connected volume, usable results and a headline, and it gives way to a
    // running scan and to the latest cleanup. Since storageStoryHeadline is tested last in this
    // condition, the dereference below is reached only when it holds a value.
    if (in.volume.isConnected && !in.hasLatestCleanup && !in.isScanning && in.hasUsableResults &&
        in.storageStoryHeadline)
        h.link = CleanPageHeader::Link{*in.storageStoryHeadline, "See what changed in Storage Story",
                                       CleanAction::openStorageStory};
    if (!neverScanned && !in.isScanning && !in.hasLatestCleanup)
        h.scanAgain = CleanPageHeader::Button{"Scan again", "arrow.clockwise", "Scan " + name + " again for current results",
                                              CleanAction::manualScan};
    return h;
}

// Picks at most one line, from the scan's status first and its age second. A partial or cancelled
// scan therefore reports that limit even when its results are also more than a day old.
std::optional<CleanStatusLine> presentStatusLine(const CleanPageInputs& in) {
    switch (in.status) {
        case ScanStatus::partial: {
            // Counts the finished scan's own findings rather than the displayed ones. A count of 1
            // reads "1 finding from readable locations", while 0 and 2 take the plural.
            const std::size_t n = in.snapshotCandidateCount;
            return CleanStatusLine{CleanStatusLine::Kind::unscannedLocations, "exclamationmark.shield", {},
                                   std::to_string(n) + " finding" + (n == 1 ? "" : "s") +
                                       " from readable locations can still be reviewed.",
                                   TXColor::review, "Scan again", CleanAction::manualScan};
        }
        case ScanStatus::cancelled:
            return CleanStatusLine{CleanStatusLine::Kind::scanStopped, "pause.circle", "Scan stopped",
                                   std::to_string(in.scannedCategoryCount) + " of 7 scan areas finished.",
                                   TXColor::review, "Finish scan", CleanAction::manualScan};
        case ScanStatus::neverScanned: return std::nullopt;
        // Every other status comes down to age, measured from completedAt to the date in the
        // inputs.
        default:
            // Exactly a day old still counts as fresh.
            if (in.now.timeIntervalSince(in.completedAt) > ScanLifecycle::kResultsLifetime)
                return CleanStatusLine{CleanStatusLine::Kind::stale, "clock.badge.exclamationmark", "Scan again to clean",
                                       "These results are over 24 hours old.", TXColor::review, "Scan again",
                                       CleanAction::manualScan};
            return std::nullopt;
    }
}

// Fills the review content. It reads the candidates through p.ordered, so present() must set that
// first; by then in.displayCandidates has been moved from and must not be used.
void presentReview(CleanPagePresentation& p, const CleanPageInputs& in) {
    if (!in.volume.isWritable)
        p.readOnlyNotice = CleanNotice{"lock", "This disk is read-only",
                                       "You can inspect its files, but Dravik can’t move them to Trash.",
                                       TXColor::accent};
    p.statusLine = presentStatusLine(in);

    const std::vector<ScanCandidate>& all = *p.ordered;
    if (all.empty()) {
        p.nothingToClean = CleanEmptyState{
            "checkmark.shield", "Nothing to clean right now",
            "The scan found nothing that can safely go to Trash. Explore shows what is using space.",
            "Explore storage", CleanAction::exploreStorage, 0};
    } else {
        // Split by position, so a repeated id from a damaged saved scan
        // neither merges two rows nor moves one of them to the wrong section.
        CandidateRefs ready, yourCall, managed;
        // The order of the tests decides the section. Container storage that cannot be moved is
        // taken out first, so it is never offered in a section; what the policy would preselect is
        // ready, and everything else is the user's call. Each candidate lands in exactly one list,
        // and each list keeps the page order.
        for (const ScanCandidate& c : all) {
            if (!CleanCandidates::isMovable(c) && c.isContainerStorage())
                managed.push_back(&c);
            else if (ScanSelectionPolicy::startsSelected(c, in.keptPaths, in.isExcluded, in.now))
                ready.push_back(&c);
            else
                yourCall.push_back(&c);
        }
        // Ready comes before the user's call, and an empty list gets no section. When every
        // candidate is managed elsewhere, the page has neither sections nor the empty card, just
        // the note below.
        for (auto [kind, list] : {std::pair{CleanupSectionKind::ready, &ready},
                                  std::pair{CleanupSectionKind::yourCall, &yourCall}}) {
            if (list->empty()) continue;
            CleanSectionPresentation section;
            section.kind = kind;
            section.title = std::string(CleanupSections::title(kind));
            section.subtitle = std::string(CleanupSections::subtitle(kind));
            // The groups belong to this loop alone, so their candidate lists are moved out instead
            // of copied. The pointers inside still refer to the elements of p.ordered.
            for (CandidateGroup& g : CleanCandidates::grouped(*list))
                section.groups.push_back(
                    presentCleanupGroup(kind, g.intent, std::move(g.candidates), in.selectedIDs, in.isWithheld));
            p.sections.push_back(std::move(section));
        }
        if (!managed.empty()) {
            std::int64_t size = 0;
            // Sizes are added with saturation so that a huge or damaged value cannot overflow the
            // signed total.
            for (const ScanCandidate* c : managed) size = saturatingAdd(size, c->size);
            ManagedElsewhereNote note;
            note.text = "Docker’s disk image (" + SharedFormatters::shared().bytes(size) +
                        ") holds your images, containers and volumes, so it never goes to Trash.";
            p.managedNote = std::move(note);
        }
    }
    // Depends on the volume's history alone, so the link also appears under the empty card.
    if (!in.selectedVolumeHistory.empty()) p.pastCleanups = presentPastCleanupsLink(in.selectedVolumeHistory);
}

}  // namespace

CleanPagePresentation present(CleanPageInputs in) {
    CleanPagePresentation p;
    p.header = presentHeader(in);
    // The list is shared and const because the groups keep raw pointers to its elements. Copies of
    // the presentation share the same vector, which keeps those pointers valid as long as one copy
    // remains.
    p.ordered = std::make_shared<const std::vector<ScanCandidate>>(
        CleanCandidates::orderedCandidates(std::move(in.displayCandidates)));
    const std::string& name = in.volume.name;
    // The first matching test wins. A missing volume hides everything else, even a finished
    // cleanup or a running scan. A cleanup's completion comes next, unless a plan is open in the
    // sheet, in which case the later tests choose the page behind it. A first scan in progress can
    // still have the status neverScanned, so that test also requires that no scan is running;
    // otherwise the start screen would cover the progress.
    if (!in.volume.isConnected) {
        p.body = CleanPageBody::reconnect;
        p.emptyState = CleanEmptyState{
            "externaldrive.badge.exclamationmark", "Reconnect " + name,
            "The last scan and recovery receipts are preserved. Dravik will not substitute another volume.",
            std::nullopt, std::nullopt, 500};
    } else if (in.hasLatestCleanup && !in.hasPresentedSheetPlan) {
        p.body = CleanPageBody::completion;
    } else if (in.status == ScanStatus::neverScanned && !in.isScanning) {
        p.body = CleanPageBody::neverScanned;
        p.emptyState = CleanEmptyState{"externaldrive", "See what is ready to clean",
                                       "Start with a private, read-only scan. Nothing moves without your confirmation.",
                                       "Scan " + name, CleanAction::manualScan, 500};
    } else if (in.isScanning) {
        p.body = CleanPageBody::scanning;
    } else if (in.hasUsableResults) {
        p.body = CleanPageBody::review;
        presentReview(p, in);
    } else {
        // Reached with a connected volume that has been scanned, has no scan running and has no
        // usable results.
        p.body = CleanPageBody::failed;
        p.emptyState = CleanEmptyState{"exclamationmark.magnifyingglass", "The scan couldn’t finish",
                                       "Try again to get current cleanup recommendations. No files were changed.",
                                       "Try scanning again", CleanAction::manualScan, 0};
    }
    return p;
}

}  // namespace dravik
