/*
 * Turns the state of a disk analyzer card and its session into plain display values for the map's
 * header row, notice band and selection bar. Each function reads the card or candidate, fills a
 * value struct and returns it, so the result is a snapshot that does not follow later changes.
 * Names, paths and failure texts pass through repairedUTF8 before they land in a shown text. The
 * notice is the one result that can be absent.
 */
#include "diskmap/MapHeaderPresentation.h"

#include "core/LinuxWords.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "diskmap/DiskAnalyzerCard.h"
#include "diskmap/DiskMapPalette.h"

namespace dravik {

MapHeaderPresentation presentMapHeader(const DiskAnalyzerCard& card) {
    MapHeaderPresentation p;
    const DiskMapSession& session = card.session();
    const DiskMapNode& current = card.currentNode();
    const auto crumbs = card.breadcrumbNodes();
    for (std::size_t i = 0; i < crumbs.size(); ++i) {
        MapHeaderPresentation::Crumb crumb;
        crumb.nodeID = crumbs[i]->id;
        crumb.title = repairedUTF8(crumbs[i]->name);
        crumb.showsChevron = i > 0;
        crumb.isCurrent = crumbs[i]->id == current.id;
        crumb.color = crumb.isCurrent ? TXColor::text : TXColor::secondary;
        p.crumbs.push_back(std::move(crumb));
    }
    const auto& presentation = session.presentation().value();
    // A running scan wins over a partial result, so the hint about unavailable folders shows only
    // while no scan runs. It also needs an access level other than full, or no presentation yet;
    // with neither branch taken the status stays none.
    if (session.isScanning().value()) {
        p.status = MapHeaderPresentation::Status::progress;
        p.progressTitle = session.isRefreshingSavedMap().value() ? "Updating saved map" : "Mapping folders";
        p.progress = session.mappingProgress().value();
    } else if (session.isPartialResult().value() &&
               (!presentation || presentation->accessLevel != DiskMapAccessLevel::full)) {
        p.status = MapHeaderPresentation::Status::unavailable;
        p.unavailableText = "Some folders unavailable";
        p.unavailableHelp = "The system keeps some folders private. Their space is counted, but what’s inside can’t be listed.";
    }
    p.sizeText = SharedFormatters::shared().bytes(current.size);
    // The count comes from the layout on show, so it is 0 before there is a presentation. Only
    // exactly 1 drops the plural: "0 items", "1 item", "2 items".
    const std::int64_t items = presentation ? presentation->layout.leafCount() : 0;
    p.itemCountText = std::to_string(items) + " item" + (items == 1 ? "" : "s");
    p.refreshEnabled = !session.isScanning().value();
    p.browserShown = card.isBrowserPresented();
    p.browserLabel = p.browserShown ? "Hide folder browser" : "Show folder browser";
    p.browserSymbolColor = p.browserShown ? TXColor::text : TXColor::secondary;
    return p;
}

std::optional<MapNoticePresentation> presentMapNotice(const DiskAnalyzerCard& card) {
    MapNoticePresentation p;
    if (const auto& failure = card.session().mappingFailure().value()) {
        p.kind = MapNoticePresentation::Kind::mappingStopped;
        p.symbol = "exclamationmark.triangle";
        p.title = "The storage map stopped early";
        p.message = "Reading the disk failed: " + repairedUTF8(*failure) +
                    ". The map shows only what was read before, so folders may be missing.";
        p.againTitle = "Map again";
        return p;
    }
    // From here on kind keeps its default, protectedSpace.
    if (!card.showsProtectedSpaceNotice()) return std::nullopt;
    p.symbol = "lock.shield.fill";
    p.title = "Some folders are closed to Dravik";
    p.message = "Their permissions keep Dravik out. Their space is counted, but what is inside can’t be listed.";
    p.againTitle = "Check again";
    // One of two ways out is given: a button where the settings can be opened, else a sentence
    // added to the message.
    if (card.inputs().canOpenFullDiskAccess) p.openTitle = "Open Settings…";
    else p.message += " Make them readable to your account to list them.";
    return p;
}

MapSelectionBarPresentation presentSelectionBar(const ScanCandidate& candidate, bool isSelected) {
    MapSelectionBarPresentation p;
    // The colour is looked up by the path as stored, not by the repaired text shown below.
    p.tileColor = DiskMapPalette::color(candidate.redactedPath);
    p.title = repairedUTF8(candidate.displayName);
    p.path = repairedUTF8(candidate.redactedPath);
    p.sizeText = SharedFormatters::shared().bytes(candidate.size);
    // The title must be set before this, since this label and the inspect and toggle labels are
    // built from its repaired text.
    p.finderLabel = LinuxWords::showItemInFileManager(p.title);
    p.inspectLabel = "Inspect " + p.title;
    p.isSelected = isSelected;
    p.toggleTitle = isSelected ? "Remove from cleanup" : "Add to cleanup";
    p.toggleLabel = (isSelected ? "Remove " : "Add ") + p.title + (isSelected ? " from cleanup" : " to cleanup");
    p.toggleEnabled = candidate.isSelectable();
    return p;
}

}  // namespace dravik
