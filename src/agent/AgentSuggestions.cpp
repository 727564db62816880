// "cleanup_suggestions" from a volume's saved scan, "cleanup_receipts" from
// the receipts, and the report of one agent proposal.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "agent/AgentProposal.h"
#include "agent/AgentQueries.h"
#include "agent/AgentSavedFiles.h"
#include "agent/AgentSize.h"
#include "agent/AgentToolError.h"
#include "cleanup/HistoryStore.h"
#include "core/Saturating.h"
#include "core/ScanCandidate.h"
#include "core/ScanCategory.h"

namespace dravik::AgentQueries {
namespace {

// Seconds in a day. cleanupSuggestions adds its "stale" hint only when the scan's age is strictly
// above this, and only when the caller asked for no refresh.
constexpr double kStaleAfter = 86'400;
constexpr std::size_t kRecoveryItemsShown = 25;

// Returns the first entry whose label matches exactly, or null when there is none, so a label
// reworded where the evidence is made would silently drop its key from the reply. The pointer
// leads into the candidate's own list and holds only while that list stays unchanged.
const CandidateEvidence* evidence(const ScanCandidate& candidate, std::string_view label) {
    const auto found = std::find_if(candidate.evidence.begin(), candidate.evidence.end(),
                                    [&](const CandidateEvidence& e) { return e.label == label; });
    return found == candidate.evidence.end() ? nullptr : &*found;
}

// Facts a candidate may lack, such as last_changed or used_by, leave their key out instead of
// setting it to null. The size goes out twice: through agentSize, and as the plain byte count that
// the filters and sorting in cleanupSuggestions work on.
Json candidateJSON(const ScanCandidate& c) {
    Json j = Json::object();
    j["id"] = c.suggestionID();
    j["path"] = c.path;
    j["name"] = c.displayName;
    j["category"] = std::string(json::rawValue(c.category));
    j["size"] = agentSize(c.size);
    j["bytes"] = c.size;
    j["safety"] = std::string(AgentSavedFiles::safetyName(c.safety));
    j["why"] = c.reason;
    j["impact"] = c.impact;
    if (c.itemCount >= 2) j["files"] = c.itemCount;
    if (c.modifiedAt) j["last_changed"] = AgentSavedFiles::fullDate(*c.modifiedAt);
    // A selection means the candidate covers only part of what lies under its path, so the entry
    // has to steer the agent to the id: the path alone would name everything in the folder.
    if (c.selection) {
        j["part_of_folder"] = true;
        if (const auto* keeps = evidence(c, "Keeps")) j["keeps"] = keeps->value;
        j["note"] = "Moves only the old copies inside this folder; propose it by id, not by path (the path is the whole folder).";
    }
    if (const auto* usedBy = evidence(c, "Used by")) j["used_by"] = usedBy->value;
    return j;
}

std::string_view kindOf(CleanupOrigin origin) {
    // There is no default case, so a compiler that checks enum switches can point out a new origin
    // without a label. The return after the switch serves values outside the listed ones.
    switch (origin) {
        case CleanupOrigin::manual: return "Reviewed cleanup";
        case CleanupOrigin::makeRoom: return "Make Room";
        case CleanupOrigin::maintainMode: return "Maintain Mode";
        case CleanupOrigin::uninstall: return "Uninstall";
        case CleanupOrigin::containers: return "Containers & VMs";
    }
    return "Reviewed cleanup";
}

Json receiptJSON(const CleanupRecord& r) {
    Json j = Json::object();
    j["receipt_id"] = r.id.string();
    j["completed_at"] = AgentSavedFiles::dateTime(r.completedAt);
    j["kind"] = std::string(kindOf(r.origin));
    j["moved"] = agentSize(r.movedBytes);
    j["moved_items"] = r.movedItemCount;
    j["recovery"] = std::string(json::rawValue(r.recoveryState));
    if (r.volumeName) j["volume"] = *r.volumeName;
    if (!r.recoveryItems.empty()) {
        Json inTrash = Json::array();
        // Both bounds are needed: with 30 items the loop stops at 25 and in_trash_more says 5,
        // while with 3 items it stops at the end of the list and that key is absent.
        for (std::size_t i = 0; i < r.recoveryItems.size() && i < kRecoveryItemsShown; ++i) {
            const RecoveryItem& item = r.recoveryItems[i];
            // An item with mergesInto set is listed under that path; the original path is used
            // only when it is empty.
            Json entry{{"path", item.mergesInto.value_or(item.originalPath)}, {"size", agentSize(item.size)}};
            if (item.contentsSummary) entry["contents"] = *item.contentsSummary;
            inTrash.push_back(std::move(entry));
        }
        j["in_trash"] = std::move(inTrash);
        if (r.recoveryItems.size() > kRecoveryItemsShown) j["in_trash_more"] = r.recoveryItems.size() - kRecoveryItemsShown;
    }
    if (r.restoredItemCount > 0) j["restored_items"] = r.restoredItemCount;
    if (r.permanentlyRemovedItemCount > 0) {
        j["deleted_for_good_items"] = r.permanentlyRemovedItemCount;
        j["deleted_for_good"] = agentSize(r.permanentlyRemovedBytes);
        j["deleted_for_good_note"] = "Deleted for good, so these can't be restored.";
    }
    if (!r.failures.empty()) {
        Json skipped = Json::array();
        for (const auto& f : r.failures) skipped.push_back(f.displayName + ": " + f.reason);
        j["skipped"] = std::move(skipped);
    }
    return j;
}

// Gives not_included and failed in a proposal the same shape, so an agent can read both lists the
// same way.
Json pathsAndReasons(const std::vector<AgentProposal::Skipped>& entries) {
    Json list = Json::array();
    for (const auto& e : entries) list.push_back(Json{{"path", e.path}, {"reason", e.reason}});
    return list;
}

}  // namespace

// Narrows the saved scan in a fixed order: selectable items and category, safety, minimum size,
// sorting by size, then the optional goal. The limit comes last and only shortens the list that is
// printed. A missing scan, an unknown category or an unknown safety word ends the call with an
// AgentToolError whose text tells the agent what to do instead.
Json cleanupSuggestions(const AgentDataSource& source, const SuggestionFilter& filter) {
    const StorageVolume volume = pickVolume(source, filter.volumeName);
    const auto scan = AgentSavedFiles::savedScan(source.baseURL, volume.id);
    if (!scan)
        throw AgentToolError("Dravik hasn't scanned " + volume.name +
                             " for cleanup yet. Call cleanup_suggestions with refresh: true.");
    std::optional<ScanCategory> category;
    if (filter.category) {
        // An unknown name yields no value, and the error then lists the accepted names from the
        // same enum table, so the message follows the enum when a category is added.
        category = json::enumFromRaw<ScanCategory>(*filter.category);
        if (!category) {
            std::string names;
            for (const auto& [value, raw] : json::EnumTraits<ScanCategory>::cases)
                names += (names.empty() ? "" : ", ") + std::string(raw);
            throw AgentToolError("category must be one of " + names + ".");
        }
    }

    // Holds pointers into scan->candidates, so nothing is copied while filtering. They stay valid
    // because scan is a const local that outlives this list.
    std::vector<const ScanCandidate*> answer;
    for (const auto& c : scan->candidates)
        if (c.isSelectable() && (!category || c.category == *category)) answer.push_back(&c);
    // "all" passes through without removing anything; a word other than the three is refused, so a
    // typing error can't pass for an unfiltered list.
    if (filter.safety == "safe")
        std::erase_if(answer, [](const auto* c) { return c->safety != SafetyLevel::safe; });
    else if (filter.safety == "review")
        std::erase_if(answer, [](const auto* c) { return c->safety != SafetyLevel::review; });
    else if (filter.safety != "all")
        throw AgentToolError("safety must be safe, review or all.");
    // An item exactly at the minimum stays. The stable sort that follows keeps items of equal size
    // in the scan's order, so repeated calls on one scan list them alike.
    std::erase_if(answer, [&](const auto* c) { return c->size < filter.minimumBytes; });
    std::stable_sort(answer.begin(), answer.end(), [](const auto* a, const auto* b) { return a->size > b->size; });

    if (filter.goalBytes) {
        // Sorts again so that safe items come before the others, largest first within each group.
        // The loop below takes from the front, so an item that isn't safe is picked only once the
        // safe ones fall short of the goal.
        std::stable_sort(answer.begin(), answer.end(), [](const auto* a, const auto* b) {
            const bool aSafe = a->safety == SafetyLevel::safe, bSafe = b->safety == SafetyLevel::safe;
            if (aSafe != bSafe) return aSafe;
            return a->size > b->size;
        });
        std::vector<const ScanCandidate*> taken;
        std::int64_t running = 0;
        for (const auto* c : answer) {
            // Tested before an item is added, so the one that crosses the goal is kept. With a
            // goal of 10 GB and safe items of 6 and 3 GB, the sum is 9, so a review item of 8 GB
            // is taken too and the total is 17. A goal of 0 takes nothing.
            if (running >= *filter.goalBytes) break;
            taken.push_back(c);
            running = saturatingAdd(running, c->size);
        }
        answer = std::move(taken);
    }

    const std::size_t limit = static_cast<std::size_t>(std::max(filter.limit, 1));
    std::int64_t total = 0;
    Json items = Json::array();
    // Runs over the whole answer, not just the listed part, so total and goal_met don't depend on
    // the limit. With 60 matches and a limit of 40, count is 60, total covers all 60 and "more"
    // speaks of 20.
    for (std::size_t i = 0; i < answer.size(); ++i) {
        total = saturatingAdd(total, answer[i]->size);
        if (i < limit) items.push_back(candidateJSON(*answer[i]));
    }

    Json reply = Json::object();
    reply["volume"] = volume.name;
    reply["scanned_at"] = AgentSavedFiles::dateTime(scan->completedAt);
    reply["scan_status"] = std::string(json::rawValue(scan->status));
    reply["count"] = answer.size();
    reply["total"] = agentSize(total);
    reply["items"] = std::move(items);
    // Measured against the system clock, like the scan's own date.
    if (filter.refreshedFrom) {
        // Judged by the scan listed here, which may have ended after the
        // refresh stopped waiting for it.
        reply["refresh"] = scan->id != *filter.refreshedFrom
                               ? "Fresh scan finished."
                               : "Dravik is still scanning; these are the previous results. Call again in a minute.";
    } else if (scan->status != ScanStatus::neverScanned && Date::now() - scan->completedAt > kStaleAfter)
        reply["stale"] = "These results are over a day old. Pass refresh: true for current ones.";
    if (answer.size() > limit)
        reply["more"] = std::to_string(answer.size() - limit) + " more; raise limit or filter by category.";
    if (filter.goalBytes) {
        reply["goal"] = agentSize(*filter.goalBytes);
        // False when every item left after the filters has been taken and their sum is still below
        // the goal.
        reply["goal_met"] = total >= *filter.goalBytes;
    }
    if (!scan->skippedCategories.empty()) {
        Json skipped = Json::array();
        for (const auto c : scan->skippedCategories) skipped.push_back(std::string(json::rawValue(c)));
        reply["skipped_categories"] = std::move(skipped);
    }
    return reply;
}

// count is the number of receipts read, not the number listed: with 30 in the history and a limit
// of 10, the reply holds 10 receipts and a count of 30.
Json cleanupReceipts(const AgentDataSource& source, int limit) {
    // Newest first, equal dates in file order: only the receipts listed are
    // kept as the file is read.
    const std::size_t shown = static_cast<std::size_t>(std::max(limit, 1));
    std::vector<CleanupRecord> newest;
    // One slot more than is shown, because a new receipt is inserted before the oldest is dropped.
    newest.reserve(shown + 1);
    std::size_t count = 0;
    HistoryStore history(source.baseURL);
    const bool read = history.peekEach([&](CleanupRecord& receipt) {
        ++count;
        // The list is kept in descending date order, which this search relies on. It finds the
        // first kept receipt that is older, so an equal date lands behind those already there.
        // With two shown and dates 9 and 5 kept, a 7 goes between them and pushes out the 5, while
        // another 5 would land at position 2 and is dropped by the next line.
        const auto at = std::upper_bound(newest.begin(), newest.end(), receipt.completedAt,
                                         [](Date date, const CleanupRecord& kept) { return date > kept.completedAt; });
        if (static_cast<std::size_t>(at - newest.begin()) >= shown) return;
        newest.insert(at, std::move(receipt));
        if (newest.size() > shown) newest.pop_back();
    });
    // A failed read may already have delivered some receipts. They are thrown away, so the reply
    // is an empty list with count 0 and not a part of the history that looks complete.
    if (!read) {
        newest.clear();
        count = 0;
    }
    Json list = Json::array();
    for (const auto& receipt : newest) list.push_back(receiptJSON(receipt));
    return Json{{"receipts", std::move(list)}, {"count", count}};
}

// Optional fields become keys only once they hold a value, so the reply grows as the proposal
// moves on.
Json proposalJSON(const AgentProposal& p) {
    using State = AgentProposal::State;
    Json j = Json::object();
    j["proposal_id"] = p.id.string();
    j["state"] = std::string(json::rawValue(p.state));
    j["message"] = p.message;
    j["updated_at"] = AgentSavedFiles::dateTime(p.updatedAt);
    if (p.volumeName) j["volume"] = *p.volumeName;
    if (p.queuePosition) j["queue_position"] = *p.queuePosition;
    if (p.waitingBehind) j["waiting_behind"] = *p.waitingBehind;
    // Unset and false look the same to the agent: the key is there only when the option was asked
    // for.
    if (p.freeSpaceNow.value_or(false)) j["free_space_now_asked"] = true;
    if (p.requestedFreeUpBytes) j["free_up_asked"] = agentSize(*p.requestedFreeUpBytes);
    if (!p.included.empty()) {
        Json review = Json::array();
        for (const auto& item : p.included)
            review.push_back(Json{{"path", item.path}, {"size", agentSize(item.bytes)}, {"safety", item.safety}});
        j["in_review"] = std::move(review);
    }
    if (p.expectedBytes) j["expected"] = agentSize(*p.expectedBytes);
    if (!p.skipped.empty()) j["not_included"] = pathsAndReasons(p.skipped);
    if (p.receiptID) j["receipt_id"] = p.receiptID->string();
    if (p.movedBytes) j["moved"] = agentSize(*p.movedBytes);
    if (p.movedItemCount) j["moved_items"] = *p.movedItemCount;
    if (p.failures && !p.failures->empty()) j["failed"] = pathsAndReasons(*p.failures);
    // Queued is tested first because it gets its own wording. A settled proposal gets no "next" at
    // all, which tells the agent there is nothing left to wait for.
    if (p.state == State::queued)
        j["next"] = "Queued behind another review. Follow it with cleanup_status and wait_seconds; it opens by itself.";
    else if (!p.isSettled())
        j["next"] = "Waiting for the person to review it in Dravik. Follow it with cleanup_status and wait_seconds.";
    return j;
}

}  // namespace dravik::AgentQueries
