// The "storage_changes" reply: what grew or shrank on a disk since a point
// in time, from the capacity history and the Story's maps and folder trees.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "agent/AgentQueries.h"
#include "agent/AgentSavedFiles.h"
#include "agent/AgentSize.h"
#include "agent/AgentToolError.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/TextRules.h"
#include "devtools/CargoBuildFolder.h"
#include "platform/Calendar.h"
#include "storage/StorageDomainLabels.h"
#include "storage/StorageFolderChange.h"
#include "storage/StorageStoryAnalysis.h"
#include "storage/StorageStoryStore.h"

namespace dravik::AgentQueries {
namespace {

// Compared by magnitude and inclusive: an area that shrank by exactly 100,000,000 bytes is still
// listed.
constexpr std::int64_t kAreaMinimum = 100'000'000;
// The text "100 MB" in addInside's last note repeats this value, so change both together.
constexpr std::int64_t kInsideMinimum = 100'000'000;
constexpr std::int64_t kOutsideMinimum = 1'000'000'000;
// Only quoted in the note about unrecorded folders; nothing here filters by it, so it has to agree
// with what the maps really keep.
constexpr std::int64_t kRecordedFolderMinimum = 50'000'000;
constexpr std::size_t kLevelsInside = 3;
const char* const kSinceError = "since must look like 24h, 7d, 2w, 3m or 2026-11-01.";

// Dates a reply can write: years 1 to 9999.
Date firstDate() {
    using namespace std::chrono;
    // sys_days counts whole days from 1970, negative for earlier dates; times 86,400 gives
    // seconds.
    return Date::since1970(static_cast<double>(sys_days{year{1} / January / 1}.time_since_epoch().count()) * 86'400);
}
// The exclusive end: the first moment of year 10000 is already out of range.
Date endDate() {
    using namespace std::chrono;
    return Date::since1970(static_cast<double>(sys_days{year{10000} / January / 1}.time_since_epoch().count()) * 86'400);
}

std::optional<double> unitSeconds(char unit) {
    switch (unit) {
        case 'h': return 3'600.0;
        case 'd': return 86'400.0;
        case 'w': return 604'800.0;
        // Means months, not minutes, and a month is a fixed 30 days: 30 × 86,400 = 2,592,000.
        case 'm': return 2'592'000.0;
        default: return std::nullopt;
    }
}

// Reads a number with a unit letter, in either case and with blanks around it: "1.5D" is 1.5 ×
// 86,400 = 129,600 seconds before now. Nothing is returned for other text, so that parseSince can
// try it as a date; "2026-11-01" drops out because its last character is no unit.
std::optional<Date> relativeSince(std::string_view text, Date now) {
    const std::string trimmed = lowercased(std::string(trimmingBlanks(text)));
    if (trimmed.size() < 2) return std::nullopt;
    const auto seconds = unitSeconds(trimmed.back());
    if (!seconds) return std::nullopt;
    const std::string_view number(trimmed.data(), trimmed.size() - 1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The number must fill everything before the unit, so "7 d" and "7xd" are refused.
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    // from_chars also accepts "inf" and "nan", so a finite positive value has to be checked for
    // separately.
    if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
    const Date since = now - value * *seconds;
    // A huge but finite number such as "1e300d" passes the checks above and is stopped here,
    // before it reaches the date formatter.
    if (!(since >= firstDate() && since < endDate())) return std::nullopt;
    return since;
}

// Gives the change twice, as signed text for reading and as exact bytes for calculating.
Json folderChangeJSON(const StorageFolderChange& change) {
    Json j = Json::object();
    j["path"] = change.path;
    j["change"] = signedSize(change.bytes);
    j["bytes"] = change.bytes;
    if (change.isElsewhere) j["note"] = "spread over smaller items directly in this folder";
    return j;
}

Json mapsCompared(const StorageStoryComparison& c) {
    return Json{{"from", AgentSavedFiles::dateTime(c.older.capturedAt)},
                {"to", AgentSavedFiles::dateTime(c.newer.capturedAt)}};
}

// The reading a change is measured from, as the volume's readings come in
// series order (see AgentSavedFiles::volumeSeries) without keeping them: the
// latest at or before `since`, the later of equal dates; else the earliest,
// the first of equal dates.
class UsedBaseline {
public:
    explicit UsedBaseline(Date since) : m_since(since) {}

    void add(Date capturedAt, const StorageSnapshot& storage) {
        const CapacitySample reading{capturedAt, {}, storage.total, storage.available};
        // With `since` on day 10 and readings on days 3, 8 and 12, day 8 is kept here. The >= lets
        // a later reading of the same date replace the earlier one.
        if (capturedAt <= m_since && (!m_atOrBefore || capturedAt >= m_atOrBefore->capturedAt)) m_atOrBefore = reading;
        // The strict comparison keeps the first of equal dates. This reading serves when `since`
        // lies before the whole history.
        if (!m_earliest || capturedAt < m_earliest->capturedAt) m_earliest = reading;
    }
    const std::optional<CapacitySample>& reading() const { return m_atOrBefore ? m_atOrBefore : m_earliest; }

private:
    Date m_since;
    std::optional<CapacitySample> m_atOrBefore;
    std::optional<CapacitySample> m_earliest;
};

// Adds the change in used space between the baseline reading and the live disk. The three keys are
// written together or not at all: without a baseline or a usable live reading the reply simply
// lacks them.
void addUsedChange(Json& reply, const AgentDataSource& source, const StorageVolume& volume, Date since,
                   const std::vector<StorageStoryCheckpoint>& checkpoints) {
    UsedBaseline found(since);
    const bool read = eachCapacitySample(source, [&](const CapacitySample& sample) {
        if (sample.volumeID == volume.id) found.add(sample.capturedAt, {sample.total, sample.available});
    });
    // A read that failed may have delivered some samples already, so the baseline starts over and
    // rests on the checkpoints alone.
    if (!read) found = UsedBaseline(since);
    for (const auto& checkpoint : checkpoints)
        if (checkpoint.volumeID == volume.id) found.add(checkpoint.capturedAt, checkpoint.storage);
    if (!found.reading()) return;
    // Points into `found`, which gets no more readings after this and lives to the end of the
    // function.
    const CapacitySample* baseline = &*found.reading();
    const StorageSnapshot live = source.liveStorage(volume.mountPath);
    if (live.total <= 0) return;
    // Used space is the total less what is available, never below 0. With 500 GB in total, 120 GB
    // available now and 150 GB then, usage went from 350 to 380 GB, a change of +30 GB.
    const std::int64_t usedNow = std::max<std::int64_t>(0, saturatingSubtract(live.total, live.available));
    const std::int64_t usedThen = std::max<std::int64_t>(0, saturatingSubtract(baseline->total, baseline->available));
    const std::int64_t change = saturatingSubtract(usedNow, usedThen);
    reply["used_change"] = signedSize(change);
    reply["used_change_bytes"] = change;
    // The date really used, which is later than `since` when the history begins after it.
    reply["measured_from"] = AgentSavedFiles::dateTime(baseline->capturedAt);
}

// Describes one folder between two maps: its own change, then the changes below it. The caller has
// to set build_folder before this runs, because the wording of a note depends on that key.
void addInside(Json& reply, const std::string& path, const StorageStoryComparison& c, int limit) {
    const StorageFolderSize* older = c.older.folders ? folder(path, *c.older.folders) : nullptr;
    const StorageFolderSize* newer = c.newer.folders ? folder(path, *c.newer.folders) : nullptr;
    if (older == nullptr && newer == nullptr) {
        reply["folders_note"] = "Dravik's maps don't record " + path + " separately: they keep folders of at least " +
                                agentSize(kRecordedFolderMinimum) +
                                ", a few levels deep. measure_paths gives its size now.";
        return;
    }
    // A map without the folder counts as 0 bytes, so one found only in the newer map at 3 GB
    // reports +3.0 GB.
    const std::int64_t change = saturatingSubtract(newer ? newer->bytes : 0, older ? older->bytes : 0);
    reply["folder_change"] = signedSize(change);
    reply["folder_change_bytes"] = change;
    // The size is given only from the newer map; a folder missing there has a change but no size.
    if (newer) reply["folder_size"] = agentSize(newer->bytes);

    // At least one pointer is set here, since the case of neither returned above.
    const StorageFolderSize& present = newer ? *newer : *older;
    // Takes the place of the absent side with the same id, name and path but no bytes or children,
    // so the comparison still gets two trees of one folder.
    const StorageFolderSize empty{present.id, present.name, path, 0, {}};
    const auto changes = StorageFolderChange::between(older ? *older : empty, newer ? *newer : empty, kInsideMinimum);
    // Both depths are counted by the same function, so only their difference matters: for /a/b,
    // the entry /a/b/c/d/e is kept and /a/b/c/d/e/f is not.
    const std::size_t deepest = PathRules::pathComponents(path).size() + kLevelsInside;
    Json inside = Json::array();
    std::size_t kept = 0;
    for (const auto& entry : changes) {
        if (PathRules::pathComponents(entry.path).size() > deepest) continue;
        // Counts entries beyond the limit too, so zero means that none was within depth, not that
        // none was written. With a limit of 2 and five entries, two are written and the count is
        // 5.
        if (kept++ < static_cast<std::size_t>(limit)) inside.push_back(folderChangeJSON(entry));
    }
    reply["inside"] = std::move(inside);

    // A side that is missing counts as having no children, so one map with children is enough to
    // avoid this note.
    const bool noChildren = (!older || older->children.empty()) && (!newer || newer->children.empty());
    if (noChildren) {
        reply["inside_note"] = std::string("Dravik's maps don't go deeper than this folder.") +
                               (reply.contains("build_folder") ? " build_folder shows what's in it now."
                                                               : " measure_paths gives the size of what's inside now.");
    } else if (kept == 0) {
        reply["inside_note"] = "Nothing inside changed by 100 MB or more between these maps.";
    }
}

}  // namespace

std::string signedSize(std::int64_t bytes) {
    return (bytes >= 0 ? "+" : "-") + agentSize(saturatingMagnitude(bytes));
}

// Tries the relative form, then a full ISO 8601 instant, then a plain date. Text that fits none
// throws the error that lists the accepted forms.
Date parseSince(const std::string& since, Date now) {
    if (auto relative = relativeSince(since, now)) return *relative;
    if (auto instant = Date::parseISO8601(since)) return *instant;
    if (auto day = Calendar::parseISOFullDate(since)) return *day;
    throw AgentToolError(kSinceError);
}

// Returns nothing for a folder that is not a Cargo target folder, so the reply just goes without
// the split.
std::optional<Json> buildFolderSplit(const std::string& path) {
    if (!CargoBuildFolder::isTargetFolder(path)) return std::nullopt;
    CargoBuildFolder::Analysis analysis;
    try {
        analysis = CargoBuildFolder::analyze(path, true);
    } catch (const std::exception&) {
        return std::nullopt;  // a folder that cannot be analysed gets no split
    }
    Json j = Json::object();
    j["tool"] = "Cargo";
    j["current_builds"] = agentSize(analysis.keptBytes);
    j["current_bytes"] = analysis.keptBytes;
    j["old_copies"] = agentSize(analysis.oldBytes());
    j["old_copies_bytes"] = analysis.oldBytes();
    j["crates_kept"] = analysis.keptCrates;
    // The suggestion is offered only when there are old copies to move; otherwise the reply holds
    // just the sizes and the crate count.
    if (!analysis.copies.empty()) {
        j["old_copies_detail"] = std::to_string(analysis.copies.size()) + " old copies of " +
                                 std::to_string(analysis.oldCrates()) + " crates, " +
                                 std::to_string(analysis.oldFiles()) + " files";
        // The path is normalised inside the id, so a tilde or relative spelling names the same
        // suggestion as the full path.
        j["suggestion_id"] = "old-build-copies:" + AgentSavedFiles::normalisedPath(path);
        j["note"] = "Propose the suggestion_id to move just the old copies; the newest build of each crate stays.";
    }
    return j;
}

// Builds the reply in stages, from the disk's used space to areas to folders. Missing history
// drops keys or adds a note rather than failing; an unusable `since` or a path on no connected
// disk throws.
Json storageChanges(const AgentDataSource& source, const std::optional<std::string>& since,
                    const std::optional<std::string>& volumeName, const std::optional<std::string>& path, int limit) {
    // Besides asking for at least one entry, this keeps the casts to size_t from turning a
    // negative limit into a huge one.
    limit = std::max(limit, 1);
    const Date now = source.now();
    // Parsed before the volumes are looked at, so a malformed `since` is reported first. The
    // default is one week.
    const Date sinceDate = parseSince(since.value_or("7d"), now);

    std::optional<std::string> folderPath;
    StorageVolume chosen;
    if (path) {
        // A path decides the disk by itself; volumeName is not looked at in this branch.
        folderPath = AgentSavedFiles::normalisedPath(*path);
        std::vector<StorageVolume> connected;
        for (auto& v : source.volumes())
            if (v.isConnected) connected.push_back(std::move(v));
        auto holder = volume(*folderPath, connected);
        if (!holder) throw AgentToolError("No connected disk holds " + *folderPath + ".");
        chosen = std::move(*holder);
    } else {
        chosen = pickVolume(source, volumeName);
    }

    Json reply = Json::object();
    reply["volume"] = chosen.name;
    reply["since"] = AgentSavedFiles::dateTime(sinceDate);
    if (folderPath) {
        reply["folder"] = *folderPath;
        // Has to come before addInside, which checks for this key to choose its note.
        if (auto split = buildFolderSplit(*folderPath)) reply["build_folder"] = std::move(*split);
    }

    auto checkpoints = AgentSavedFiles::storyCheckpoints(source.baseURL);
    // Must run before the checkpoints are moved into the analysis below. It picks out the volume's
    // own checkpoints itself, so the list may still hold other disks.
    addUsedChange(reply, source, chosen, sinceDate, checkpoints);

    std::erase_if(checkpoints, [&](const auto& c) { return c.volumeID != chosen.id; });
    const StorageStoryAnalysis analysis(std::move(checkpoints));
    if (const auto areas = analysis.domainComparisonSince(sinceDate)) {
        // An empty by_area means that no area reached the minimum; a missing one means that there
        // was no pair to compare.
        Json byArea = Json::array();
        for (const auto& delta : areas->domainDeltas()) {
            if (saturatingMagnitude(delta.bytes) < kAreaMinimum) continue;
            byArea.push_back(Json{{"area", std::string(title(delta.domain))},
                                  {"change", signedSize(delta.bytes)},
                                  {"bytes", delta.bytes}});
        }
        reply["by_area"] = std::move(byArea);
    }

    std::optional<StorageStoryComparison> comparison;
    // The folder archive is used only once a pair of maps is found. Otherwise `comparison` stays
    // empty and both branches below answer with folders_note.
    if (const auto found = analysis.folderComparisonSince(sinceDate)) {
        StorageStoryFolderArchive archive(
            PathRules::appending(source.baseURL, StorageStoryFolderArchive::kFolderName));
        comparison = archive.withFolders(*found);
    }

    // The whole-disk answer ends inside this block; what follows it handles a single folder.
    if (!folderPath) {
        if (!comparison) {
            reply["folders_note"] = "Dravik needs two storage maps of " + chosen.name +
                                    " to show which folders changed. It maps the disk while idle, or open Explore.";
            return reply;
        }
        reply["maps_compared"] = mapsCompared(*comparison);
        Json folders = Json::array();
        for (const auto& change : comparison->folderChanges()) {
            // Stops at the limit and keeps the order of folderChanges().
            if (folders.size() >= static_cast<std::size_t>(limit)) break;
            folders.push_back(folderChangeJSON(change));
        }
        reply["folders"] = std::move(folders);
        // Change that the listed folders do not account for. It is mentioned from 1 GB in either
        // direction, so small differences do not clutter the reply.
        const std::int64_t outside = comparison->unmappedChange();
        if (saturatingMagnitude(outside) >= kOutsideMinimum)
            reply["outside_folders"] =
                signedSize(outside) + " (protected folders, file-system space or unreadable items)";
        return reply;
    }

    // The reply still carries the used-space change, areas and build split gathered above; only
    // the folder details are replaced by a note.
    if (!comparison) {
        reply["folders_note"] = "Dravik needs two storage maps of " + chosen.name +
                                " to show what changed inside this folder. It maps the disk while idle, or open Explore.";
        return reply;
    }
    reply["maps_compared"] = mapsCompared(*comparison);
    addInside(reply, *folderPath, *comparison, limit);
    return reply;
}

}  // namespace dravik::AgentQueries
