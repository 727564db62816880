/*
 * Builds the whole Compress page as plain data, from texts to buttons and their actions, without
 * changing the model. CompressPageInputs::read() gathers one snapshot from the model, the host and
 * the page's state, and present() turns it into a header status, an ordered list of cards, and a
 * review sheet or alerts where needed. Small builders make one card each from that snapshot, and
 * some expect present() to have checked that their data exists. The public text functions hold
 * much of the wording and take just the values they need.
 */
#include "compression/CompressPagePresentation.h"

#include <algorithm>
#include <cmath>

#include "compression/CompressPort.h"
#include "compression/CompressionModel.h"
#include "core/LinuxWords.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "core/json/EnumTraits.h"

namespace dravik {
namespace {

using Action = CompressPageActionKind;
using Kind = CompressionLocationKind;

// Rows a kind card lists until it is expanded. Six items show without a footer; with nine, the
// card lists six and offers "Show all 9".
constexpr std::size_t kCollapsedRows = 6;

std::string pageBytes(std::int64_t count) { return SharedFormatters::shared().bytes(count); }

std::string counted(std::int64_t n) { return std::to_string(n); }

std::int64_t finishedCount(const std::vector<CompressionEstimateItem>& items) {
    return std::count_if(items.begin(), items.end(), [](const CompressionEstimateItem& item) { return item.finished; });
}

bool isEstimatingPhase(CompressionPhase phase) {
    return phase == CompressionPhase::finding || phase == CompressionPhase::measuring;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += ", ";
        out += oneLine(name);
    }
    return out;
}

// The sizes and times in these texts are wording alone; nothing here compares a file against them,
// so they have to be kept in step with the limits that set the reason. The switch has no default,
// which lets a compiler that checks enum switches point out a new reason without a text.
std::string skipReasonText(CompressionSkipReason reason) {
    switch (reason) {
        case CompressionSkipReason::small: return "files under 16 KB";
        case CompressionSkipReason::shared: return "files shared with clones or hard links";
        case CompressionSkipReason::notYours: return "files owned by another user or in read-only folders";
        case CompressionSkipReason::locked: return "locked or protected files";
        case CompressionSkipReason::tooLarge: return "files over 2 GB";
        case CompressionSkipReason::resourceFork: return "files with a classic Mac resource fork";
        case CompressionSkipReason::changed: return "files that changed while being compressed";
        case CompressionSkipReason::recentlyChanged: return "files changed in the last few minutes, which may still be open";
        case CompressionSkipReason::unreadable: return "files that couldn’t be read";
    }
    return {};
}

// The access a run or an estimate was missing: App Management once Full
// Disk Access is granted, else Full Disk Access.
CompressButton appAccessButton(std::optional<bool> fullDiskAccess) {
    // An unknown state (no value) counts as not granted, so both unknown and false lead to the
    // Full Disk Access button.
    if (fullDiskAccess == true) return CompressButton::make("Allow in Settings…", {Action::openAppManagement, {}, {}});
    return CompressButton::make("Open Settings…", {Action::openFullDiskAccess, {}, {}});
}

// The status stays at its defaults, without text or button, when the volume is unavailable or not
// the startup disk, and also when the model is idle with no estimate yet.
CompressHeaderStatus headerStatus(const CompressPageInputs& in) {
    CompressHeaderStatus s;
    if (!in.available || !in.startupVolumeSelected) return s;
    if (in.phase != CompressionPhase::idle) {
        s.kind = CompressHeaderStatus::Kind::working;
        s.text = compressProgressText(in);
        s.button = CompressButton::make("Stop", {Action::stop, {}, {}}, true, "stop.fill");
    } else if (in.estimate) {
        s.kind = CompressHeaderStatus::Kind::idle;
        // finishedAt can be absent, and the start time then stands in so that the text still has a
        // date.
        const Date when = in.estimate->finishedAt.value_or(in.estimate->startedAt);
        s.text = std::string(in.estimate->stopped ? "Stopped" : "Estimated") + " " + relativeTessikDate(when, in.now);
        s.button = CompressButton::make("Estimate again", {Action::estimate, {}, {}}, true, "arrow.clockwise");
    }
    return s;
}

CompressIntroductionCard introduction(const CompressPageInputs& in) {
    CompressIntroductionCard card;
    card.comparison = presentComparison(0, 0, true);
    // The button is disabled outside idle, because this card also shows while a run works without
    // an estimate having been made.
    card.estimate =
        CompressButton::make("Estimate savings", {Action::estimate, {}, {}}, in.phase == CompressionPhase::idle);
    return card;
}

// Goes through the enum's own list of cases, so a new kind appears here by itself once
// compressKindText() has a text for it.
CompressCheckedKindsCard checkedKinds() {
    CompressCheckedKindsCard card;
    for (const Kind kind : json::allCases<Kind>()) {
        const auto text = compressKindText(kind);
        card.kinds.push_back({kind, std::string(text.symbol), std::string(text.title)});
    }
    return card;
}

CompressProgress estimateProgress(const CompressionEstimate& estimate) {
    const std::int64_t done = finishedCount(estimate.items);
    const auto all = static_cast<std::int64_t>(estimate.items.size());
    // The total is at least 1, so a progress bar never divides by zero: with no items the values
    // are 0 of 1, while the text still says "0 of 0".
    return {static_cast<double>(done), static_cast<double>(all == 0 ? 1 : all), "Estimate progress",
            counted(done) + " of " + counted(all)};
}

CompressSummaryCard summary(const CompressPageInputs& in, const CompressionEstimate& estimate) {
    CompressSummaryCard card;
    card.headline = compressHeadline(estimate, in.phase);
    card.detail = compressHeadlineDetail(estimate, in.phase);
    const std::int64_t saved = estimate.savedBytes();
    const std::int64_t measurable = estimate.compressibleBytes();
    // The comparison is between the size now and the size after: 10 GB measurable with 4 GB saved
    // gives 10 GB against 6 GB. With nothing measurable there is no comparison at all.
    if (measurable >= 1) card.comparison = presentComparison(measurable, saturatingSubtract(measurable, saved), false);
    if (in.phase == CompressionPhase::measuring) card.progress = estimateProgress(estimate);
    // read() fills the compressible list in the idle phase alone, so the phase test repeats a rule
    // the inputs already follow. An idle page with nothing left to compress gets no button.
    if (in.phase == CompressionPhase::idle && !in.compressible.empty())
        card.compressAll = CompressButton::make("Compress all…", {Action::reviewAll, {}, {}});
    return card;
}

// Returns a pointer into the inputs' map, or null when the folder has no record that counts. The
// pointer is good only as long as that map is unchanged.
const CompressionReceipt::Folder* compressedRecord(const CompressPageInputs& in, const std::string& path) {
    if (!in.compressedFolders) return nullptr;
    const auto it = in.compressedFolders->find(path);
    // As the model's isCompressed: only a record of a finished folder counts.
    return it != in.compressedFolders->end() && it->second.finished ? &it->second : nullptr;
}

// Builds one kind's card from three sources: the estimate gives the items and sums, the
// compressible list decides on the "Compress all" button, and the page's state decides how many
// rows are listed. `bySaving` must be the value present() used to order the cards, so that rows
// and cards follow the same order.
CompressKindCard kindCard(const CompressPageInputs& in, const CompressionEstimate& estimate, Kind kind, bool bySaving) {
    static const CompressionCompressedFolders kNoFolders;
    CompressKindCard card;
    card.kind = kind;
    const auto text = compressKindText(kind);
    card.symbol = text.symbol;
    card.title = text.title;
    card.description = text.description;

    const auto items = estimate.itemPointersOf(kind, bySaving);
    const bool expanded = in.state.expandedKinds.contains(kind);
    const std::int64_t saved = estimate.savedBytes(kind);
    const std::int64_t measurable = estimate.compressibleBytes(kind);
    // True for an empty list too, so a kind without items counts as measured and its total doesn't
    // stay at "…".
    const bool measured = std::all_of(items.begin(), items.end(), [](const auto* item) { return item->finished; });
    // Counts what can be compressed now, which can be fewer than the listed items; the button's
    // number comes from here and not from the row count.
    const auto candidates = std::count_if(in.compressible.begin(), in.compressible.end(),
                                          [&](const CompressionEstimateItem& item) { return item.folder.kind == kind; });

    card.total = compressKindTotal(saved, measured, items, in.compressedFolders ? *in.compressedFolders : kNoFolders);
    // A muted colour marks a final result with no saving. While items are still being measured,
    // the total keeps the normal colour even at zero.
    card.totalColor = measured && saved <= 0 ? TXColor::secondary : TXColor::text;
    if (measurable >= 1) card.measured = "saved from " + pageBytes(measurable);
    // Starts at two candidates, since a single one can be compressed from its own row.
    if (in.phase == CompressionPhase::idle && candidates >= 2) {
        card.compressAll = CompressButton::make("Compress all " + counted(candidates) + "…", {Action::reviewKind, kind, {}});
    }
    const std::size_t shown = expanded ? items.size() : std::min(items.size(), kCollapsedRows);
    const bool isEstimating = isEstimatingPhase(in.phase);
    const bool canCompress = in.phase == CompressionPhase::idle;
    card.rows.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& item = *items[i];
        card.rows.push_back(
            presentItemRow(item, compressedRecord(in, item.folder.path), isEstimating, canCompress, in.home));
    }
    // Tests the number of items and not the rows shown, so an expanded card keeps its footer and
    // can be collapsed again.
    if (items.size() > kCollapsedRows) {
        card.footer = CompressButton::make(expanded ? "Show fewer" : "Show all " + counted(static_cast<std::int64_t>(items.size())),
                                           {Action::toggleKind, kind, {}});
    }
    return card;
}

// Reads in.estimate without a null check, so it may be called only once an estimate exists.
// `lines` may be empty when protected apps are the one thing to report.
CompressNotCountedCard notCounted(const CompressPageInputs& in, std::vector<std::string> lines) {
    CompressNotCountedCard card;
    card.lines = std::move(lines);
    const std::int64_t n = in.estimate->protectedAppCount;
    if (n >= 1) {
        const bool one = n == 1;
        // The middle part starts and ends with a space because the count goes before it and "it"
        // or "them" after it. For one app the sentence begins "1 of your apps is protected by the
        // system" and ends "to include it."
        const std::string middle =
            in.fullDiskAccess == true
                ? " protected by the system’s app protection, which keeps other apps from changing them. Allow Dravik there, "
                  "then estimate again to include "
                : " protected by the system, which keeps other apps from changing them. Give Dravik access to them, the "
                  "same access it uses to scan your whole disk, then estimate again to include ";
        card.protectedApps = CompressProtectedApps{
            counted(n) + " of your " + (one ? "apps is" : "apps are") + middle + (one ? "it" : "them") + ".",
            appAccessButton(in.fullDiskAccess)};
    }
    return card;
}

// Serves both kinds of run. Compressing names the number of folders and the saving so far;
// uncompressing names the first folder in the running list and shows no saving.
CompressRunProgressCard runProgress(const CompressPageInputs& in) {
    static const std::vector<CompressionRunItem> kNone;
    // The empty list is static so that the reference stays valid, and a missing list is then
    // counted like an empty one.
    const auto& running = in.running ? *in.running : kNone;
    CompressRunProgressCard card;
    const bool compressing = in.phase == CompressionPhase::compressing;
    std::int64_t done = 0;
    std::int64_t saved = 0;
    for (const auto& item : running) {
        if (!item.finished) continue;
        ++done;
        // Counts finished folders alone. One that went from 900 MB to 500 MB adds 400 MB, and one
        // that grew takes its growth off the sum.
        saved = saturatingAdd(saved, saturatingSubtract(item.bytesBefore, item.bytesAfter));
    }
    const auto all = static_cast<std::int64_t>(running.size());
    if (compressing) {
        card.title = all == 1 ? "Compressing 1 folder" : "Compressing " + counted(all) + " folders";
        card.savedSoFar = pageBytes(saved) + " saved so far";
    } else {
        card.title = "Uncompressing " + (running.empty() ? std::string() : oneLine(running.front().folder.name));
    }
    card.progress = {static_cast<double>(done), static_cast<double>(all == 0 ? 1 : all),
                     compressing ? "Compression progress" : "Uncompress progress",
                     counted(done) + " of " + counted(all)};
    return card;
}

CompressResultCard resultCard(const CompressionReceipt& receipt, std::optional<bool> fullDiskAccess) {
    CompressResultCard card;
    std::int64_t changed = 0;
    std::int64_t failures = 0;
    for (const auto& folder : receipt.folders) {
        changed = saturatingAdd(changed, folder.changedFiles);
        failures = saturatingAdd(failures, folder.failureCount);
    }
    // Success needs at least one changed file, no failure and no stop. A run that changed 120
    // files but failed on one gets the warning symbol, although its title still reports the
    // saving. Failures in folders that lacked access count here as well, unlike in
    // compressResultLines().
    card.success = changed >= 1 && failures == 0 && !receipt.stopped;
    card.symbol = card.success ? "checkmark.circle.fill" : "exclamationmark.circle.fill";
    card.symbolColor = card.success ? TXColor::accent : TXColor::review;
    card.title = compressResultTitle(receipt);
    card.lines = compressResultLines(receipt, fullDiskAccess);
    if (!receipt.needsAppManagement().empty()) card.access = appAccessButton(fullDiskAccess);
    card.done = CompressButton::make("Done", {Action::dismissResult, {}, {}});
    return card;
}

// Expects at least one path, which present() makes sure of through hasKeptCopies(). The paths
// themselves are not listed; the reveal button reads them from the model when it is pressed.
CompressKeptCopiesCard keptCard(const std::vector<std::string>& paths) {
    CompressKeptCopiesCard card;
    const bool single = paths.size() == 1;
    card.title = single ? "Kept a file Dravik couldn’t match"
                        : "Kept " + counted(static_cast<std::int64_t>(paths.size())) + " files Dravik couldn’t match";
    card.message = single ? "A run that didn’t finish left it. It may hold recent changes, so check before deleting."
                          : "A run that didn’t finish left them. They may hold recent changes, so check before deleting.";
    card.reveal = CompressButton::make(std::string(LinuxWords::showInFileManager), {Action::revealKeptCopies, {}, {}});
    card.done = CompressButton::make("Done", {Action::dismissKeptCopies, {}, {}});
    return card;
}

// Dereferences the map, so call it only after hasCompressedFolders(). It lists every record,
// finished or not, whereas compressedRecord() accepts finished ones alone. The sorting is done on
// pointers, which avoids copying the records.
CompressedFoldersCard compressedCard(const CompressPageInputs& in) {
    CompressedFoldersCard card;
    std::vector<const CompressionReceipt::Folder*> folders;
    for (const auto& [path, folder] : *in.compressedFolders) folders.push_back(&folder);
    const auto saving = [](const CompressionReceipt::Folder* f) {
        return saturatingSubtract(f->bytesBefore, f->bytesAfter);
    };
    // The map lists them by path, so equal savings stay in path order.
    std::stable_sort(folders.begin(), folders.end(), [&](const auto* a, const auto* b) { return saving(a) > saving(b); });
    std::int64_t total = 0;
    // The same two conditions that askUncompress tests again when pressed. During a run the rows
    // stay listed with their buttons disabled.
    const bool usable = in.available && in.phase == CompressionPhase::idle;
    for (const auto* folder : folders) {
        total = saturatingAdd(total, saving(folder));
        card.rows.push_back({folder->path, compressFolderLabel(folder->name, folder->path, in.home),
                             pageBytes(saving(folder)) + " saved",
                             CompressButton::make("Uncompress…", {Action::askUncompress, {}, folder->path}, usable)});
    }
    card.total = pageBytes(total) + " saved";
    return card;
}

// Offers the switch just where the host allows the volume to change; otherwise the card has a text
// and no button.
CompressEmptyState startupOnly(const CompressPageInputs& in) {
    CompressEmptyState state;
    state.kind = CompressEmptyState::Kind::startupOnly;
    state.symbol = "internaldrive";
    state.title = "Compression covers the startup disk";
    state.message =
        "Your apps and developer tools live on the startup disk. Switch to it to see what compression would save.";
    if (in.canChangeVolume)
        state.action = CompressButton::make("Use startup disk", {Action::useStartupDisk, {}, {}});
    return state;
}

// Has no action, as no control on this page could make the volume usable.
CompressEmptyState unavailable() {
    CompressEmptyState state;
    state.kind = CompressEmptyState::Kind::unavailable;
    state.symbol = "rectangle.compress.vertical";
    state.title = "Compression needs a Btrfs volume.";
    state.message =
        "Btrfs compresses files as it stores them and reads them back unchanged. Your apps and developer tools "
        "aren’t on a Btrfs volume Dravik can write to, so it doesn’t estimate, compress or uncompress folders here. "
        "Nothing on your disk was changed.";
    return state;
}

bool hasKeptCopies(const CompressPageInputs& in) { return in.keptCopies && !in.keptCopies->empty(); }
bool hasCompressedFolders(const CompressPageInputs& in) {
    return in.compressedFolders && !in.compressedFolders->empty();
}

}  // namespace

// Gives each kind its title, symbol and description, which both the introduction and the kind
// cards use. A value outside the enum gets empty texts.
CompressKindText compressKindText(CompressionLocationKind kind) {
    switch (kind) {
        case Kind::applications:
            return {"Apps you installed", "macwindow",
                    "Apps you added yourself. App Store and Apple apps arrive compressed. Updating an app replaces it "
                    "uncompressed."};
        case Kind::homebrew:
            return {"Homebrew packages", "mug",
                    "Installed formulae. Upgrading a package installs the new version uncompressed."};
        case Kind::toolchains:
            return {"Language toolchains", "chevron.left.forwardslash.chevron.right",
                    "Rust, Node, Python and other versions that version managers installed."};
        case Kind::sdks:
            return {"SDKs and device symbols", "wrench.and.screwdriver",
                    "Android SDK parts and the device symbols Xcode copied from your devices."};
        case Kind::editorExtensions:
            return {"Editor extensions", "puzzlepiece.extension",
                    "Extensions for VS Code and editors built on it. Updating an extension replaces it uncompressed."};
        case Kind::projectDependencies:
            return {"Project dependencies", "shippingbox",
                    "node_modules and Python environments in projects untouched for a month. Installing packages "
                    "again undoes the saving."};
    }
    return {};
}

// Takes pointers into the model's published values where it can, so the result must be used before
// the model publishes again and must not be stored. An absent value leaves its pointer at the
// default, which the builders test as null.
CompressPageInputs CompressPageInputs::read(const CompressionModel& model, const CompressPort& host,
                                            const CompressPageState& state) {
    CompressPageInputs in;
    in.available = model.available();
    in.startupVolumeSelected = host.startupVolumeSelected();
    in.canChangeVolume = host.canChangeVolume();
    in.phase = model.phase().value();
    if (const auto& e = model.estimate().value()) in.estimate = &*e;
    in.running = &model.running().value();
    if (const auto& r = model.latestResult().value()) in.latestResult = &*r;
    in.keptCopies = &model.keptCopies().value();
    in.compressedFolders = &model.compressedFolders().value();
    if (const auto& r = model.review().value()) in.review = &*r;
    if (const auto& e = model.error().value()) in.error = &*e;
    in.fullDiskAccess = model.fullDiskAccess().value();
    // Leaving the list empty in other phases also removes the "Compress all" buttons while
    // something runs.
    if (in.phase == CompressionPhase::idle) in.compressible = model.compressible();
    in.home = host.homeFolder();
    in.now = host.now();
    in.state = state;
    return in;
}

// Expects a phase other than idle, as headerStatus() makes sure of; idle would fall through to the
// text for finding. Counts are of finished folders, such as "Compressing… 2 of 5", and a missing
// list reads as 0 of 0.
std::string compressProgressText(const CompressPageInputs& in) {
    switch (in.phase) {
        case CompressionPhase::measuring:
            if (!in.estimate) return "Estimating…";
            return "Estimating… " + counted(finishedCount(in.estimate->items)) + " of " +
                   counted(static_cast<std::int64_t>(in.estimate->items.size()));
        case CompressionPhase::compressing: {
            std::int64_t done = 0;
            std::int64_t all = 0;
            if (in.running) {
                all = static_cast<std::int64_t>(in.running->size());
                done = std::count_if(in.running->begin(), in.running->end(), [](const auto& i) { return i.finished; });
            }
            return "Compressing… " + counted(done) + " of " + counted(all);
        }
        case CompressionPhase::uncompressing: return "Uncompressing…";
        case CompressionPhase::finding:
        case CompressionPhase::idle: break;
    }
    return "Finding apps and tools…";
}

// The order of the tests matters: the measuring case comes before the zero test, so an estimate
// that has found nothing yet shows a zero size and not the verdict "Little to gain". "About" is
// added once measuring is over.
std::string compressHeadline(const CompressionEstimate& estimate, CompressionPhase phase) {
    if (phase == CompressionPhase::finding) return "Looking…";
    const std::int64_t saved = estimate.savedBytes();
    if (phase == CompressionPhase::measuring) return pageBytes(saved);
    if (saved <= 0) return "Little to gain";
    return "About " + pageBytes(saved);
}

std::string compressHeadlineDetail(const CompressionEstimate& estimate, CompressionPhase phase) {
    if (phase == CompressionPhase::finding) return "for apps and developer tools";
    if (phase == CompressionPhase::measuring) return "found so far";
    const std::int64_t saved = estimate.savedBytes();
    if (saved != 0) {
        return estimate.stopped ? "could be saved in the folders checked before you stopped"
                                : "could be saved without deleting anything";
    }
    // With no saving, the items tell two cases apart: folders were found but gain nothing, or no
    // folder was found at all.
    if (!estimate.items.empty()) return "These files are already compressed or barely shrink.";
    return "No apps or developer tools that could be compressed were found.";
}

// A saving comes first, even a partial one while items are still being measured. Without one the
// card waits with "…", and only a fully measured kind gets a verdict. One finished record among
// its items is enough for "Compressed".
std::string compressKindTotal(std::int64_t saved, bool measured, const std::vector<const CompressionEstimateItem*>& items,
                              const CompressionCompressedFolders& compressedFolders) {
    if (saved >= 1) return pageBytes(saved);
    if (!measured) return "…";
    const bool compressed = std::any_of(items.begin(), items.end(), [&](const CompressionEstimateItem* item) {
        const auto it = compressedFolders.find(item->folder.path);
        return it != compressedFolders.end() && it->second.finished;
    });
    return compressed ? "Compressed" : "Little to gain";
}

// Explains what the headline figure leaves out, one line for each cause that applies, so the
// result can be empty. present() calls it once estimating is over, as the counts would still be
// moving before that.
std::vector<std::string> compressNotCountedLines(const CompressionEstimate& estimate) {
    std::vector<std::string> lines;
    // With 12 items of which 9 finished, a stopped estimate says "3 folders weren’t checked before
    // you stopped."
    const std::int64_t unfinished = static_cast<std::int64_t>(estimate.items.size()) - finishedCount(estimate.items);
    if (estimate.stopped && unfinished >= 1) {
        lines.push_back(counted(unfinished) + " " + (unfinished == 1 ? "folder wasn’t" : "folders weren’t") +
                        " checked before you stopped.");
    }
    if (const auto bytes = estimate.alreadyCompressedBytes(); bytes > 0)
        lines.push_back(pageBytes(bytes) + " is compressed already.");
    if (const auto bytes = estimate.incompressibleBytes(); bytes >= 1)
        lines.push_back(pageBytes(bytes) + " barely shrinks, such as images, video and archives.");
    // Follows the enum's own order, so the lines keep their places from one estimate to the next
    // and a new reason is included by itself.
    for (const auto reason : json::allCases<CompressionSkipReason>()) {
        if (const auto bytes = estimate.skippedBytes(reason); bytes >= 1)
            lines.push_back(pageBytes(bytes) + " in " + skipReasonText(reason) + ".");
    }
    if (const auto n = estimate.activeProjectCount; n > 0) {
        lines.push_back(counted(n) + " " + (n == 1 ? "project" : "projects") +
                        " changed in the last month. Installing packages there would undo the saving.");
    }
    if (const auto n = estimate.managedAppCount; n > 0) {
        lines.push_back(counted(n) + " " + (n == 1 ? "app" : "apps") +
                        " from the App Store, Apple or another user. Most of these come compressed already.");
    }
    return lines;
}

// Decides by changed files and not by bytes, so a run that changed files is reported even if it
// saved little. The byte count comes from the receipt.
std::string compressResultTitle(const CompressionReceipt& receipt) {
    std::int64_t changed = 0;
    for (const auto& folder : receipt.folders) changed = saturatingAdd(changed, folder.changedFiles);
    if (receipt.action == CompressionAction::uncompress) {
        // Names the first folder alone, and falls back to a general phrase for a receipt without
        // folders.
        const std::string name = receipt.folders.empty() ? "The folder" : oneLine(receipt.folders.front().name);
        if (changed < 1) return name + " had nothing to uncompress";
        // Uncompressing makes files larger, so the saving is negative and its sign is turned: -500
        // MB reads as "500 MB more".
        return "Uncompressed " + name + ". It now uses " + pageBytes(saturatingSubtract(0, receipt.savedBytes())) +
               " more.";
    }
    if (changed < 1) return "Nothing was compressed";
    const std::int64_t folders = receipt.changedFolders();
    return "Saved " + pageBytes(receipt.savedBytes()) + " by compressing " + counted(folders) +
           (folders == 1 ? " folder" : " folders");
}

// Each part adds its line on its own, in a fixed order: why the run is incomplete, what failed,
// then how to read the sizes. The exception is the failure count, which gives way to the line
// about free space. A run with nothing to explain returns no lines.
std::vector<std::string> compressResultLines(const CompressionReceipt& receipt, std::optional<bool> fullDiskAccess) {
    std::vector<std::string> lines;
    const std::string verb = receipt.action == CompressionAction::compress ? "compress" : "uncompress";
    if (receipt.stopped) lines.push_back("You stopped before it finished. Every file is complete, compressed or not.");
    if (!receipt.openApps.empty()) {
        const bool one = receipt.openApps.size() == 1;
        lines.push_back("Left out because " + std::string(one ? "it was" : "they were") + " open: " +
                        joined(receipt.openApps) + ". Quit and " + verb + " again to include " + (one ? "it" : "them") +
                        ".");
    }
    // The names are taken from the receipt, while fullDiskAccess is the state now. Granting access
    // after the run therefore changes the advice on the same receipt.
    if (const auto names = receipt.needsAppManagement(); !names.empty()) {
        lines.push_back(fullDiskAccess == true
                            ? "The system still didn’t let Dravik change " + joined(names) +
                                  ", even with access to them. Allow Dravik under App Management in Settings, then "
                                  "compress again."
                            : "The system didn’t let Dravik change " + joined(names) +
                                  ". Give Dravik access to them, the same access it uses to scan your whole disk, then "
                                  "compress again.");
    }
    if (receipt.outOfSpace) {
        lines.push_back("Some files didn’t fit in the free space and were left as they were. Make some room, then " +
                        verb + " again.");
    }
    std::int64_t failures = 0;
    std::int64_t changed = 0;
    std::optional<std::string> firstFailure;
    for (const auto& folder : receipt.folders) {
        // Folders that lacked access have their own line above, so their failures are left out
        // here to avoid reporting them twice.
        if (!folder.needsAppManagement) failures = saturatingAdd(failures, folder.failureCount);
        changed = saturatingAdd(changed, folder.changedFiles);
        // Keeps the first reason met in folder order. It is one example for the whole count, not a
        // reason shared by all the failures.
        if (!firstFailure && folder.firstFailure) firstFailure = folder.firstFailure;
    }
    // When space ran out, the line about free space already explains the files left as they were,
    // so no count follows it.
    if (failures >= 1 && !receipt.outOfSpace) {
        const std::string reason = firstFailure ? " " + oneLine(*firstFailure) : std::string();
        lines.push_back(failures == 1 ? "1 file couldn’t be changed and was left as it was." + reason
                                      : counted(failures) + " files couldn’t be changed and were left as they were." +
                                            reason);
    }
    if (receipt.freedBytes) {
        const std::int64_t freed = *receipt.freedBytes;
        // The change may go either way, as other programs write during the run. The sign becomes a
        // word: -300 MB reads as "shrank by 300 MB", and zero counts as growth.
        lines.push_back("Measured: the disk’s free space " +
                        (freed >= 0 ? "grew by " + pageBytes(freed) : "shrank by " + pageBytes(saturatingSubtract(0, freed))) +
                        " during the run, counting anything else written meanwhile.");
    }
    // An absent value is treated like false, so a receipt that doesn't say its sizes were
    // estimated gets no such line.
    if (receipt.sizesEstimated == true) {
        lines.push_back(std::string("Estimated: the folders’ sizes ") +
                        (receipt.action == CompressionAction::compress ? "after compressing" : "while compressed") +
                        ", as Btrfs tells a compressed file’s size on disk only to an administrator.");
    }
    if (receipt.action == CompressionAction::compress && changed >= 1) {
        lines.push_back(
            "If snapshots of this disk keep the old copies, some of this space frees only as those snapshots are "
            "removed.");
    }
    return lines;
}

// Accepts a missing target and then uses a general name and a growth of zero, although present()
// calls it only with one set.
CompressAlert uncompressConfirmation(const std::optional<CompressionReceipt::Folder>& target) {
    CompressAlert alert;
    alert.title = "Uncompress " + (target ? oneLine(target->name) : std::string("this folder")) + "?";
    // The growth is the saving given back: a folder recorded as 900 MB before and 500 MB after
    // asks for about 400 MB.
    const std::int64_t growth = target ? saturatingSubtract(target->bytesBefore, target->bytesAfter) : 0;
    alert.message = "Its files are written out uncompressed again, which takes about " + pageBytes(growth) +
                    " more space. They keep their names and places.";
    // Both actions clear the page's target, so the alert is gone from the next presentation
    // whichever button is pressed.
    alert.buttons.push_back({"Uncompress", CompressAlertButton::Role::normal, {Action::confirmUncompress, {}, {}}});
    alert.buttons.push_back({"Cancel", CompressAlertButton::Role::cancel, {Action::cancelUncompress, {}, {}}});
    return alert;
}

// Fits as many columns as possible with a gap between neighbours. n columns need n * minimum + (n
// - 1) * spacing, hence the spacing added to both sides. With width 1000, minimum 300 and spacing
// 16, 1016 / 316 gives 3 columns, which need 932; a fourth would need 1248.
int compressGridColumns(double width, double minimum, double spacing) {
    // Written as a negated comparison so that a NaN width also gives one column. The second test
    // keeps the divisor below positive.
    if (!(width > minimum) || minimum + spacing <= 0) return 1;
    return std::max(1, static_cast<int>(std::floor((width + spacing) / (minimum + spacing))));
}

// The id depends on the card's type and, for kind cards and empty states, on its kind, but not on
// its figures, so a card keeps its id while its numbers change. Other types have detail 0, which
// is unique because present() adds at most one card of each.
CompressCardID compressCardID(const CompressPageCard& card) {
    CompressCardID id{card.index(), 0};
    if (const auto* kind = std::get_if<CompressKindCard>(&card)) id.detail = static_cast<int>(kind->kind);
    if (const auto* state = std::get_if<CompressEmptyState>(&card)) id.detail = static_cast<int>(state->kind);
    return id;
}

// Chooses the cards in three exclusive branches: no usable volume, another volume selected, or the
// full page. The order of the emplace_back calls is the order on the page.
CompressPagePresentation present(const CompressPageInputs& in) {
    CompressPagePresentation p;
    p.status = headerStatus(in);

    if (!in.available) {
        // No estimate, run or review can start here; what earlier runs left
        // (kept copies, folders compressed elsewhere) stays visible.
        if (hasKeptCopies(in)) p.cards.emplace_back(keptCard(*in.keptCopies));
        p.cards.emplace_back(unavailable());
        if (hasCompressedFolders(in)) p.cards.emplace_back(compressedCard(in));
    } else if (!in.startupVolumeSelected) {
        p.cards.emplace_back(startupOnly(in));
    } else {
        // A run's progress comes first, above the last result and the estimate, which stay on the
        // page below it.
        if (in.phase == CompressionPhase::compressing || in.phase == CompressionPhase::uncompressing)
            p.cards.emplace_back(runProgress(in));
        if (in.latestResult) p.cards.emplace_back(resultCard(*in.latestResult, in.fullDiskAccess));
        if (hasKeptCopies(in)) p.cards.emplace_back(keptCard(*in.keptCopies));
        if (!in.estimate) {
            p.cards.emplace_back(introduction(in));
            p.cards.emplace_back(checkedKinds());
        } else {
            p.cards.emplace_back(summary(in, *in.estimate));
            // Sorting by saving waits until estimating is over, since cards and rows would
            // otherwise change places as each figure arrives.
            const bool bySaving = !isEstimatingPhase(in.phase);
            for (const Kind kind : in.estimate->kinds(bySaving))
                p.cards.emplace_back(kindCard(in, *in.estimate, kind, bySaving));
        }
        if (hasCompressedFolders(in)) p.cards.emplace_back(compressedCard(in));
        // Left out while estimating, when the skipped amounts are still incomplete. Protected apps
        // alone are enough to show the card.
        if (in.estimate && !isEstimatingPhase(in.phase)) {
            auto lines = compressNotCountedLines(*in.estimate);
            if (!lines.empty() || in.estimate->protectedAppCount >= 1)
                p.cards.emplace_back(notCounted(in, std::move(lines)));
        }
    }

    // The sheet and the alerts are set outside the branches above, so they appear whichever cards
    // the page shows. The id goes along because confirming or closing the sheet has to name the
    // review it was opened for.
    if (in.review) {
        p.reviewSheet = presentReviewSheet(*in.review);
        p.reviewID = in.review->id.string();
    }
    if (in.state.uncompressTarget) p.uncompressConfirmation = uncompressConfirmation(in.state.uncompressTarget);
    if (in.error) {
        // The button carries the error text as its subject, which perform() compares with the
        // model's current error before clearing it.
        p.errorAlert = CompressAlert{"Dravik couldn’t do that",
                                     *in.error,
                                     {{"OK", CompressAlertButton::Role::cancel, {Action::dismissError, {}, *in.error}}}};
    }
    return p;
}

}  // namespace dravik
