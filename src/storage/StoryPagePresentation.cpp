/*
 * Builds the whole Story page as plain values from the model, the page state and probes of the
 * disk. presentStoryPage picks one body; when the volume has checkpoints, content narrows the
 * timeline, settles the selected point and the scope, and looks for a comparison to show. Folder
 * detail from the archive is preferred, with storage domains as the fallback, and that choice
 * leads to folderCard, domainCard or a notice. Folder rows come from storyFolderRow, which asks
 * storySafeCandidates what could be cleared there. No result is cached here, so every call probes
 * the disk anew.
 */
#include "storage/StoryPagePresentation.h"

#include <algorithm>
#include <set>

#include "core/DateStyles.h"
#include "core/LinuxWords.h"
#include "core/SharedFormatters.h"
#include "storage/FileProbe.h"
#include "storage/StorageDomainLabels.h"
#include "storage/StorageStoryStore.h"
#include "storage/StoryPort.h"

namespace dravik {
namespace {

using StoryWording::byteText;
using StoryWording::kDeadBand;
using StoryWording::magnitude;
using StoryWording::usedSpace;
namespace Limits = StoryPageLimits;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool isPath(const std::string& path) { return startsWith(path, "/"); }

std::string keptMapsCount() { return SharedFormatters::shared().count(Limits::kKeptMaps); }

// Gives the text after the last dot of the last path component: "/a/Photo.JPG" gives "jpg". A
// leading dot marks a hidden name, not an extension, so "/a/.profile" gives an empty string, as
// does a name without a dot.
std::string lowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // Two numbers overflow only when they share a sign, so the sign of a alone tells which limit
    // to stop at: INT64_MAX plus 1 stays INT64_MAX.
    if (__builtin_add_overflow(a, b, &sum)) return a < 0 ? INT64_MIN : INT64_MAX;
    return sum;
}

bool holdsID(const std::set<Uuid>& ids, const ScanCandidate& candidate) { return ids.contains(candidate.id); }

// --- The visible timeline ------------------------------------------------------

struct VisibleTimeline {
    std::vector<StorageStoryCheckpoint> points;
    std::vector<StoryTimelineRange> ranges;
    StoryTimelineRange range = StoryTimelineRange::all;
};

// The returned range can differ from the chosen one: a choice that is no longer offered gives way
// to the first offered range, and to all when none is offered. The page state is not rewritten, so
// the choice takes effect again once it is offered.
VisibleTimeline visibleTimeline(const StorageStoryAnalysis& analysis, StoryTimelineRange chosen) {
    const auto capacity = analysis.currentCapacityPoints();
    VisibleTimeline out;
    out.ranges = StoryTimelineRanges::offered(capacity);
    if (std::find(out.ranges.begin(), out.ranges.end(), chosen) != out.ranges.end())
        out.range = chosen;
    else if (!out.ranges.empty())
        out.range = out.ranges.front();
    out.points = StoryTimelineRanges::points(out.range, capacity);
    return out;
}

// --- Hero ----------------------------------------------------------------------

StoryHeroPresentation hero(const StoryPort& model, const StorageStoryAnalysis& analysis, bool hasMap,
                           const std::vector<StorageStoryCheckpoint>& points,
                           const std::optional<StorageStoryCheckpoint>& selected) {
    // Without a capacity comparison both deltas stay zero, and the hero shows a baseline instead
    // of a change.
    StoryHeroPresentation h;
    const auto& checkpoints = analysis.checkpoints();
    const auto capacity = analysis.capacityComparison();
    std::int64_t usedDelta = 0;
    std::int64_t availableDelta = 0;
    if (capacity) {
        usedDelta = usedSpace(capacity->newer) - usedSpace(capacity->older);
        availableDelta = capacity->newer.storage.available - capacity->older.storage.available;
        // A change of exactly kDeadBand in either direction still counts as equal; only a larger
        // one gets an arrow.
        const char* symbol = usedDelta > kDeadBand ? "arrow.up.right" : usedDelta < -kDeadBand ? "arrow.down.right" : "equal";
        h.label = {"Compared with " + DateStyles::abbreviatedDateAndShortTime(capacity->older.capturedAt), symbol,
                   TXColor::secondary};
        h.headline = StoryWording::changeHeadline(usedDelta);
    } else {
        h.label = {"Baseline saved", "checkmark.circle.fill", TXColor::accentDeep};
        if (!checkpoints.empty()) h.headline = byteText(checkpoints.back().storage.available) + " available";
    }
    h.updateTitle = hasMap ? "Update" : "Map storage";
    h.updateDisabled = !model.selectedVolume().isConnected || model.isScanning();

    if (!checkpoints.empty()) {
        h.capacitySummary = StoryWording::capacitySummary(checkpoints.back(), capacity);
        if (!capacity) {
            h.checkAgain = "Check again later to see what changed.";
        } else if (magnitude(saturatingAdd(usedDelta, availableDelta)) > kDeadBand) {
            // Used and available space usually move by opposite amounts and cancel out: +5 GB used
            // with -5 GB available sums to 0, and no label is needed. With +5 GB and -2 GB the sum
            // is 3 GB; once such a remainder exceeds the dead band, the used figure no longer
            // implies the available one, so it is shown separately.
            h.availableCapacity = StoryLabel{StoryWording::availableChangeLabel(availableDelta) + " available capacity",
                                             "externaldrive",
                                             availableDelta < 0 ? TXColor::review : TXColor::accentDeep};
        }
        const DiskRunway runway = model.diskRunway();
        const bool low = std::holds_alternative<DiskRunway::Low>(runway.state);
        // A low disk gets its line even when no daily pace is known.
        if (runway.paceBytesPerDay || low) {
            const auto* filling = std::get_if<DiskRunway::FillingUp>(&runway.state);
            // A forecast of 29 days still counts as urgent, while 30 gets the calmer color unless
            // the disk is already low.
            const bool urgent = low || (filling && filling->days <= 29);
            h.runwayLine = StoryLabel{StoryWording::runwayLine(runway), {}, urgent ? TXColor::review : TXColor::accentDeep};
        }
    }
    if (capacity && usedDelta > kDeadBand) {
        // Ceiling division, with kMakeRoomMinimum serving as the unit that the title calls GB: a
        // growth of 2.3 units gives 3. Testing the remainder avoids adding to usedDelta first,
        // which could overflow. The title stops at 250, while the byte target below is clamped
        // from the unrounded growth.
        const std::int64_t rounded = usedDelta / Limits::kMakeRoomMinimum + (usedDelta % Limits::kMakeRoomMinimum ? 1 : 0);
        const std::int64_t gigabytes = std::min<std::int64_t>(rounded, 250);
        h.makeRoom = StoryHeroPresentation::MakeRoom{
            "Try to make room for " + std::to_string(gigabytes) + " GB", gigabytes,
            std::clamp(usedDelta, Limits::kMakeRoomMinimum, Limits::kMakeRoomMaximum)};
    }
    // content dereferences the selected point whenever this is true, so the has_value test must
    // stay part of the condition.
    h.showsTimeline = points.size() > 1 && selected.has_value();
    if (!analysis.hasMapComparison()) {
        StoryHeroPresentation::Prompt prompt;
        prompt.message = hasMap ? "Map storage again to compare with your last map."
                                : "Map storage now, then again later to compare.";
        h.detailsPrompt = prompt;
    }
    return h;
}

// --- Change cards --------------------------------------------------------------

std::string grewOrShrank(std::int64_t bytes, const char* shrank) {
    // The verb carries the direction, so the amount is printed without a sign. Callers pass their
    // own form of the shrinking verb, and zero reads as growth.
    return std::string(bytes < 0 ? shrank : "grew") + " by " + byteText(magnitude(bytes));
}

std::optional<StoryChangeCardPresentation::ShowMore> showMore(std::size_t count, std::size_t collapsed,
                                                              std::size_t expanded, bool showsAll) {
    // A list that fits the collapsed size needs no button, even when the page is set to show
    // everything.
    if (count <= collapsed) return std::nullopt;
    if (showsAll) return StoryChangeCardPresentation::ShowMore{"Show less", "Expanded"};
    // Counts only rows that expanding would really add. With 5 collapsed and 12 expanded, 8
    // changes give "Show 3 more" and 20 give "Show 7 more". The expanded limit must not be below
    // the collapsed one, or this unsigned subtraction would wrap.
    const std::size_t more = std::min(count, expanded) - collapsed;
    return StoryChangeCardPresentation::ShowMore{"Show " + std::to_string(more) + " more", "Collapsed"};
}

// Fills what the folder and domain cards share. A drift is the change in used space after the
// newer map of the comparison, so its date is that map's date, and its update is offered only for
// a connected volume with no scan running.
StoryChangeCardPresentation cardFrame(const StoryPort& model, const StorageStoryComparison& comparison,
                                      StoryChangeScope scope, bool isRewound, std::optional<std::int64_t> mapDrift) {
    StoryChangeCardPresentation card;
    card.showsScopeControl = isRewound;
    card.scope = scope;
    card.period = StoryWording::periodLabel(comparison, scope, isRewound, !mapDrift.has_value());
    if (mapDrift) {
        const std::string amount = byteText(magnitude(*mapDrift));
        card.drift = StoryChangeCardPresentation::Drift{
            comparison.newer.capturedAt,
            amount + (*mapDrift > 0 ? " more is in use since" : " less is in use since"),
            model.selectedVolume().isConnected && !model.isScanning()};
    }
    return card;
}

}  // namespace

// Works in two stages: the first describes the change and holds for vanished items too, the second
// adds cleanup chips and menu items and runs only for items still on disk.
StoryChangeRowPresentation storyFolderRow(const StoryPort& model, const FileProbe& probe, const std::string& home,
                                          const std::set<Uuid>& inList, const StorageFolderChange& change,
                                          const std::vector<StorageFolderChange>& among) {
    StoryChangeRowPresentation row;
    row.id = change.id;
    row.path = change.path;
    row.isElsewhere = change.isElsewhere;
    const bool absolute = isPath(change.path);
    // Has three outcomes: true for a directory, false for another kind of item, and absent when
    // there is nothing to find. Paths that are not absolute are never probed and count as absent.
    const std::optional<bool> directory = absolute ? probe.isDirectory(change.path) : std::nullopt;
    const bool exists = directory.has_value();
    const std::string location = storyLocation(change.path, change.isElsewhere, home);
    bool isFile = false;
    if (exists) {
        isFile = !*directory && !change.isElsewhere;
    } else if (!change.isElsewhere) {
        // A vanished item can't be asked for its kind, so its name decides: "clip.mp4" is drawn as
        // a file, while "Projects" and "Tool.app" are drawn as folders.
        const std::string extension = lowerExtension(change.path);
        isFile = !(extension.empty() || extension == "app");
    }
    // Growth followed by deletion is singled out because the space counted here has since been
    // given up; such a row is dimmed and worded differently from one that shrank and is gone.
    const bool deletedAfterGrowth = !exists && absolute && change.bytes > 0;

    row.symbol = !absolute ? "externaldrive" : isFile ? "doc" : "folder";
    row.title = change.isElsewhere ? "Elsewhere in " + change.name : change.name;
    row.detail = exists ? location : (deletedAfterGrowth ? "Deleted since · " : "Gone · ") + location;
    row.bytes = change.bytes;
    row.isDimmed = deletedAfterGrowth;
    // Dimming wins over the sign, so a deleted item that had grown does not keep the warning
    // color.
    row.tint = row.isDimmed ? TXColor::secondary : change.bytes < 0 ? TXColor::accentDeep : TXColor::review;
    row.signedText = StoryWording::signedBytes(change.bytes);
    row.accessibilityLabel = row.title + ", " + row.detail + ", " + grewOrShrank(change.bytes, "shrank");
    row.canReveal = exists;
    // Everything below acts on the item itself, so a vanished one leaves with no candidates, chip
    // or menu.
    if (!exists) return row;

    row.safeCandidates = storySafeCandidates(model, probe, change, among);
    std::int64_t safeBytes = 0;
    for (const auto& candidate : row.safeCandidates) safeBytes = saturatingAdd(safeBytes, candidate.size);
    // An "Elsewhere in" row covers only part of the folder at its path. Looking up that path would
    // yield a candidate for the whole folder, so the lookup is skipped.
    const std::optional<ScanCandidate> pathCandidate =
        change.isElsewhere ? std::nullopt : model.cleanupCandidate(change.path);
    const bool inCleanup = pathCandidate && holdsID(inList, *pathCandidate);
    // The emptiness test is needed because all_of is true for an empty list.
    const bool allSafeInCleanup =
        !row.safeCandidates.empty() &&
        std::all_of(row.safeCandidates.begin(), row.safeCandidates.end(),
                    [&](const ScanCandidate& c) { return holdsID(inList, c); });
    // The item's own place in the cleanup list outranks the safe content inside it. Otherwise the
    // chip needs at least kChip bytes of safe candidates, and it offers to add them unless every
    // one is already listed.
    if (inCleanup) {
        row.chip = StoryChipPresentation{"In cleanup", "checkmark", "Open Cleanup", StoryRowAction::openCleanup};
    } else if (safeBytes >= Limits::kChip) {
        if (allSafeInCleanup)
            row.chip = StoryChipPresentation{byteText(safeBytes) + " in cleanup", "checkmark", "Open Cleanup",
                                             StoryRowAction::openCleanup};
        else
            row.chip = StoryChipPresentation{byteText(safeBytes) + " safe", "plus",
                                             "Add what’s safe here to cleanup", StoryRowAction::addSafe};
    }
    // Carries the candidate itself, which StoryPage::perform needs to remove it again.
    if (inCleanup) row.inCleanup = pathCandidate;

    row.menu.push_back({std::string(LinuxWords::showInFileManager), "folder", StoryRowAction::reveal, false});
    row.menu.push_back({"Open in Explore", "circle.hexagongrid", StoryRowAction::openInExplore, false});
    // Removing and adding exclude each other, and an "Elsewhere in" row gets neither, since its
    // path names more than the row covers.
    if (row.inCleanup)
        row.menu.push_back({"Remove from cleanup", "minus.circle", StoryRowAction::removeFromCleanup, true});
    else if (!change.isElsewhere && model.canPickForCleanup(change.path))
        row.menu.push_back({"Add to cleanup", "plus", StoryRowAction::pickForCleanup, true});
    return row;
}

namespace {

StoryChangeCardPresentation folderCard(const StoryPort& model, const FileProbe& probe, const std::string& home,
                                       const StorageStoryComparison& comparison, StoryChangeScope scope,
                                       bool isRewound, std::optional<std::int64_t> mapDrift, bool showsAll) {
    StoryChangeCardPresentation card = cardFrame(model, comparison, scope, isRewound, mapDrift);
    card.kind = StoryChangeCardPresentation::Kind::folders;
    const std::vector<StorageFolderChange> changes = comparison.folderChanges();
    const std::int64_t unmapped = comparison.unmappedChange();
    const bool showOutside = magnitude(unmapped) >= Limits::kOutsideFolders;
    const bool hasContent = !changes.empty() || showOutside;
    const std::size_t limit = showsAll ? Limits::kFolderRowsExpanded : Limits::kFolderRows;
    // Takes the leading changes in the order the comparison gives them; the min keeps the end
    // iterator inside the list when there are fewer than the limit.
    const std::vector<StorageFolderChange> shown(changes.begin(),
                                                 changes.begin() + std::min(limit, changes.size()));
    // With a drift but nothing to list, the drift line stands alone: the period goes, and the
    // notice below is skipped so that the card does not claim calm next to a reported change.
    if (mapDrift && !hasContent) card.period.reset();

    if (!hasContent) {
        if (!mapDrift)
            card.emptyNotice = StoryNoticePresentation{
                "equal.circle", "No folder changed much",
                "Nothing grew or shrank by " + byteText(Limits::kOutsideFolders) + " or more.", TXColor::accent};
        return card;
    }
    const std::set<Uuid> inList = model.selectedCandidateIDs();
    std::vector<ScanCandidate> safe;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Nesting is judged among the visible rows only. While a nested folder is hidden behind
        // "Show more", its safe candidates count toward its visible parent; once it is shown, they
        // move to its own row.
        StoryChangeRowPresentation row = storyFolderRow(model, probe, home, inList, shown[i], shown);
        // The last folder row gets a divider only if the outside row follows it.
        row.dividerAfter = i + 1 < shown.size() || showOutside;
        safe.insert(safe.end(), row.safeCandidates.begin(), row.safeCandidates.end());
        card.rows.push_back(std::move(row));
    }
    if (showOutside) {
        StoryChangeRowPresentation outside;
        // This row stands for no single path, so it has a fixed ID and gets no menu or chip.
        outside.id = "outside-folders";
        outside.symbol = "square.dashed";
        outside.title = "Outside folders";
        outside.detail = "Protected folders and file-system space";
        outside.bytes = unmapped;
        outside.signedText = StoryWording::signedBytes(unmapped);
        outside.tint = unmapped < 0 ? TXColor::accentDeep : TXColor::review;
        outside.accessibilityLabel = outside.title + ", " + outside.detail + ", " + grewOrShrank(unmapped, "shrank");
        card.rows.push_back(std::move(outside));
    }
    // Counts folder changes only; the outside row is shown regardless of the limit and must not
    // raise the number.
    card.showMore = showMore(changes.size(), Limits::kFolderRows, Limits::kFolderRowsExpanded, showsAll);

    // Two rows with the same path can both list a candidate, because only longer paths count as
    // nested. Duplicates are dropped before summing so that no size counts twice.
    const std::vector<ScanCandidate> unique = StoryWording::uniqueCandidates(safe);
    std::int64_t total = 0;
    for (const auto& candidate : unique) total = saturatingAdd(total, candidate.size);
    if (total >= Limits::kSafeToClear) {
        StoryChangeCardPresentation::SafeToClear row;
        row.title = byteText(total) + " here is safe to clear";
        row.allInCleanup =
            std::all_of(unique.begin(), unique.end(), [&](const ScanCandidate& c) { return holdsID(inList, c); });
        row.candidates = unique;
        card.safeToClear = std::move(row);
    }
    return card;
}

std::optional<StoryLabel> accessLabel(const std::optional<DiskMapAccessLevel>& level) {
    if (!level) return std::nullopt;
    switch (*level) {
        case DiskMapAccessLevel::full: return StoryLabel{"Complete access", "checkmark.shield", TXColor::accentDeep};
        case DiskMapAccessLevel::limited:
            return StoryLabel{"Limited access", "exclamationmark.shield", TXColor::review};
        case DiskMapAccessLevel::unknown:
            return StoryLabel{"Access unknown", "exclamationmark.shield", TXColor::review};
    }
    return std::nullopt;
}

// Unlike folderCard, this does not return early when there are no changes: the footnote is set in
// either case.
StoryChangeCardPresentation domainCard(const StoryPort& model, const StorageStoryComparison& comparison,
                                       StoryChangeScope scope, bool isRewound, std::optional<std::int64_t> mapDrift,
                                       bool showsAll) {
    StoryChangeCardPresentation card = cardFrame(model, comparison, scope, isRewound, mapDrift);
    card.kind = StoryChangeCardPresentation::Kind::domains;
    const std::vector<StorageDomainDelta> changes = StoryWording::meaningfulDomainChanges(comparison);
    if (mapDrift && changes.empty()) card.period.reset();
    // The access level belongs to the newer map, so it is left out while an earlier point is
    // selected.
    if (!isRewound) card.accessLabel = accessLabel(comparison.newer.accessLevel);
    if (changes.empty() && !mapDrift)
        card.emptyNotice = StoryNoticePresentation{
            "equal.circle", "Storage areas are steady",
            "These maps show no large changes. Small changes in shared storage are left out.", TXColor::accent};
    const std::size_t limit = showsAll ? Limits::kDomainRowsExpanded : Limits::kDomainRows;
    const std::size_t count = std::min(limit, changes.size());
    for (std::size_t i = 0; i < count; ++i) {
        const StorageDomainDelta& delta = changes[i];
        StoryDomainRowPresentation row;
        row.domain = delta.domain;
        row.title = std::string(title(delta.domain));
        row.symbol = std::string(systemImage(delta.domain));
        row.tint = StoryWording::domainTint(delta.domain);
        row.signedText = StoryWording::signedBytes(delta.bytes);
        row.bytesColor = delta.bytes < 0 ? TXColor::accentDeep : TXColor::review;
        row.accessibilityLabel = row.title + ", " + grewOrShrank(delta.bytes, "shrunk");
        row.dividerAfter = i + 1 < count;
        card.domainRows.push_back(std::move(row));
    }
    card.showMore = showMore(changes.size(), Limits::kDomainRows, Limits::kDomainRowsExpanded, showsAll);
    // Maps made by different scanner revisions may count the same files differently, so part of
    // the change can come from the counting; the footnote says so.
    card.footnote = comparison.older.scannerRevision == comparison.newer.scannerRevision
                        ? "By storage area. Shared files can shift between areas, so these amounts are estimates."
                        : "By storage area. Dravik changed how it counts some files between these maps, so these "
                          "amounts are estimates.";
    return card;
}

// --- Content -------------------------------------------------------------------

StoryContentPresentation content(const StoryPort& model, const StoryPageState& state,
                                 StorageStoryFolderArchive* archive, const FileProbe& probe, const std::string& home) {
    StoryContentPresentation c;
    const StorageStoryAnalysis analysis = model.storageStoryAnalysis();
    VisibleTimeline timeline = visibleTimeline(analysis, state.timelineRange);
    c.points = std::move(timeline.points);
    c.ranges = std::move(timeline.ranges);
    c.range = timeline.range;
    if (!c.points.empty()) {
        auto found = c.points.end();
        if (state.selectedPointID)
            found = std::find_if(c.points.begin(), c.points.end(),
                                 [&](const StorageStoryCheckpoint& p) { return p.id == *state.selectedPointID; });
        // An ID that is unknown or outside the visible range falls back to the newest point, the
        // same result as having no selection.
        c.selected = found != c.points.end() ? *found : c.points.back();
    }
    // A selection exists only when points is not empty, so back() is reached only when it is
    // valid.
    c.isRewound = c.selected && c.selected->id != c.points.back().id;
    // At the newest point "since then" would compare the point with itself, so the stored scope is
    // ignored there but kept in the state for the next rewind.
    c.scope = c.isRewound ? state.changeScope : StoryChangeScope::step;
    if (c.selected) {
        const Date at = c.selected->capturedAt;
        const bool step = c.scope == StoryChangeScope::step;
        const auto folders = step ? analysis.folderComparisonEndingAt(at) : analysis.folderComparisonSince(at);
        // Both the analysis and the archive must supply folder detail. If the archive is null or
        // gives nothing for this comparison, the domain comparison fills in.
        if (folders && archive) c.folderComparison = archive->withFolders(*folders);
        if (!c.folderComparison)
            c.domainComparison = step ? analysis.domainComparisonEndingAt(at) : analysis.domainComparisonSince(at);
    }
    // Binds to one of the two members without copying, so neither may be reassigned while this
    // reference is in use.
    const std::optional<StorageStoryComparison>& comparison = c.folderComparison ? c.folderComparison
                                                                                 : c.domainComparison;
    // A rewound step is a closed stretch of the past. Measuring from its end to now would mix
    // later changes into it, so only the other views get a drift.
    if (comparison && !(c.isRewound && c.scope == StoryChangeScope::step) && !c.points.empty())
        c.mapDrift = StorageStoryAnalysis::usedChange(comparison->newer, c.points.back());
    const auto& all = analysis.checkpoints();
    // Searches backward for the newest map, which relies on checkpoints being ordered oldest
    // first. All checkpoints are searched, since the latest map may lie outside the visible range.
    const auto lastMap = std::find_if(all.rbegin(), all.rend(), [](const StorageStoryCheckpoint& checkpoint) {
        return checkpoint.source == StorageStorySource::diskMap;
    });
    if (lastMap != all.rend()) c.latestMap = *lastMap;
    c.hasMap = c.latestMap.has_value();

    c.hero = hero(model, analysis, c.hasMap, c.points, c.selected);
    if (c.hero.showsTimeline) {
        c.timeline = StoryTimelineSectionInputs{analysis,        c.points,  *c.selected,
                                                comparison,      c.ranges,  c.range,
                                                state.selectedPointID, model.diskRunway()};
    }
    if (c.folderComparison) {
        c.changes = folderCard(model, probe, home, *c.folderComparison, c.scope, c.isRewound, c.mapDrift,
                               state.showsAllDomainChanges);
    } else if (c.domainComparison) {
        c.changes = domainCard(model, *c.domainComparison, c.scope, c.isRewound, c.mapDrift,
                               state.showsAllDomainChanges);
    } else if (c.isRewound) {
        // With the latest map from 3 May and a point on 10 May selected, no later map exists to
        // compare with, so an update is suggested. A step, or a point with a later map, gets the
        // notice about how long folder detail is kept. At the newest point neither notice appears.
        if (c.scope == StoryChangeScope::sinceThen && c.latestMap && c.selected &&
            c.latestMap->capturedAt <= c.selected->capturedAt)
            c.rewoundNotice = StoryNoticePresentation{"clock.arrow.circlepath", "No map since this point",
                                                      "Update the map to see what changed.", TXColor::accent};
        else
            c.rewoundNotice = StoryNoticePresentation{
                "clock.arrow.circlepath", "No folder detail for this point",
                "Folder sizes are kept for your last " + keptMapsCount() + " maps. Larger dots on the chart have them.",
                TXColor::accent};
    }
    return c;
}

}  // namespace

// Names the place an item sits in. With home "/home/me", "/home/me/Videos/clip.mp4" gives
// "~/Videos" and "/home/me/Videos" gives "Home". An elsewhere row names the folder itself, so
// there "/home/me/Videos" gives "~/Videos".
std::string storyLocation(const std::string& path, bool isElsewhere, const std::string& home) {
    if (!isPath(path)) return "System volumes";
    std::string location = path;
    if (!isElsewhere) {
        // Trailing slashes go first; otherwise the parent of "/a/b/" would come out as "/a/b"
        // instead of "/a".
        std::string trimmed = path;
        while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
        const auto slash = trimmed.find_last_of('/');
        // A slash at index 0 means the parent is the root, where substr would give an empty
        // string.
        location = slash == 0 ? "/" : trimmed.substr(0, slash);
    }
    std::string root = home;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // An empty home or "/" turns shortening off, as nearly every path would otherwise count as
    // inside home.
    if (!root.empty() && root != "/") {
        if (location == root) return "Home";
        // The added slash keeps "/home/me2" from matching "/home/me".
        if (startsWith(location, root + "/")) location = "~" + location.substr(root.size());
    }
    return location == "~" ? "Home" : location;
}

// Collects the safe candidates at or below a changed path, leaving those under a deeper row of the
// same list to that row.
std::vector<ScanCandidate> storySafeCandidates(const StoryPort& model, const FileProbe& probe,
                                               const StorageFolderChange& change,
                                               const std::vector<StorageFolderChange>& among) {
    std::vector<ScanCandidate> out;
    if (!isPath(change.path) || !model.hasUsableResults()) return out;
    // Ending the prefix in a slash keeps "/a/bc" from counting as inside "/a/b"; the root already
    // ends in one and must not get a second.
    const std::string prefix = change.path.back() == '/' ? change.path : change.path + "/";
    std::vector<std::string> nested;
    // With rows for "/a" and "/a/b", a candidate at "/a/b/c" is left to "/a/b" and skipped for
    // "/a", so the two rows do not both claim its bytes.
    for (const auto& other : among)
        if (other.id != change.id && startsWith(other.path, prefix)) nested.push_back(other.path);
    for (const ScanCandidate& candidate : model.snapshot().candidates) {
        if (candidate.safety != SafetyLevel::safe || !candidate.isSelectable()) continue;
        // Items picked by hand are left out even when rated safe. They are recognized by the exact
        // text of their evidence, so this must match the wording used where that evidence is
        // written.
        const bool picked = std::any_of(candidate.evidence.begin(), candidate.evidence.end(), [](const auto& e) {
            return e.label == "Picked" && e.value == "By you, on the storage map";
        });
        if (picked) continue;
        if (candidate.path != change.path && !startsWith(candidate.path, prefix)) continue;
        const bool inNested = std::any_of(nested.begin(), nested.end(), [&](const std::string& n) {
            return candidate.path == n || startsWith(candidate.path, n + "/");
        });
        if (inNested) continue;
        // The disk is probed last, so only candidates that passed the in-memory tests cost a
        // file-system check.
        if (!probe.exists(candidate.path)) continue;
        out.push_back(candidate);
    }
    return out;
}

StoryPagePresentation presentStoryPage(const StoryPort& model, const StoryPageState& state,
                                       StorageStoryFolderArchive* archive, const FileProbe& probe,
                                       const std::string& home) {
    StoryPagePresentation page;
    page.footer = "Folder detail is kept for your last " + keptMapsCount() + " maps, on " + std::string(LinuxWords::thisComputer) + " only";
    const bool scanning = model.isScanning();
    const bool hasCheckpoints = model.hasStorageStoryForSelectedVolume();
    // This row accompanies existing history. A first scan has no checkpoints and gets the progress
    // body instead, unless the history failed to load.
    if (scanning && hasCheckpoints)
        page.scanningRow = "Refreshing storage totals… You can leave this page while the scan continues.";
    // The load error is tested first, so unreadable history shows its message rather than a
    // timeline or an invitation to start fresh.
    if (model.storageStoryLoadError()) {
        page.body = StoryPagePresentation::Body::loadFailure;
        page.message = StoryMessageCard{
            "exclamationmark.triangle", "Storage Story needs attention",
            "Its local history couldn’t be read, so Dravik left the original file untouched. Reset Story in Settings "
            "to start a new baseline.",
            "Open Settings"};
    } else if (hasCheckpoints) {
        page.body = StoryPagePresentation::Body::content;
        page.content = content(model, state, archive, probe, home);
    } else if (scanning) {
        page.body = StoryPagePresentation::Body::scanProgress;
    } else {
        page.body = StoryPagePresentation::Body::empty;
        page.message = StoryMessageCard{"chart.line.uptrend.xyaxis", "Start your Storage Story",
                                        "Save a private baseline of your storage. It stays on this computer.",
                                        "Scan " + model.selectedVolume().name};
    }
    return page;
}

}  // namespace dravik
