// The tools that act through the running application: propose a cleanup,
// follow the proposal, restore a past cleanup, and ask for a fresh scan.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "agent/AgentArguments.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentQueries.h"
#include "agent/AgentSize.h"
#include "agent/AgentToolError.h"
#include "cleanup/HistoryStore.h"
#include "cleanup/SnapshotStore.h"
#include "core/PathRules.h"
#include "core/TextRules.h"
#include "platform/Paths.h"

namespace dravik {
namespace {

using namespace AgentArguments;
using State = AgentProposal::State;

// The waits and polls are in seconds, the unit of elapsed(), since wait_seconds is added to it as
// it stands. A 15 second wait polled every 0.25 gives proposeCleanup at most about 60 further
// reads of the mailbox.
constexpr double kSendTimeout = 30;
constexpr double kRestoreTimeout = 40;
constexpr double kPreparingWait = 15;
constexpr double kPreparingPoll = 0.25;
constexpr double kStatusPoll = 0.5;
constexpr double kRefreshWait = 25;
constexpr double kRefreshPoll = 0.5;
constexpr const char* kNotAbsolute = "Every path must be an absolute path. Patterns are only for measure_paths.";

// A leading "~" or "~name" expanded, then "." and ".." components and
// repeated separators removed. Links are left as they are: the application
// judges them. Nothing when the result would not be absolute: a NUL (it
// would cut the path short) or a "~name" of no account.
std::optional<std::string> normalisedPath(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    std::string expanded = path;
    if (path.starts_with('~')) {
        const std::size_t slash = path.find('/');
        // For "~name/x" the slash is at 5, so the user is the 4 characters after the tilde. For
        // "~/x" it is at 1 and the user is empty, which means the home folder of the current user.
        const std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        const std::optional<std::string> home = user.empty() ? Paths::home() : Paths::homeOfUser(user);
        if (!home) return std::nullopt;
        // The remainder keeps its leading slash: with home "/h", "~/a/../b" becomes "/h/a/../b"
        // here and "/h/b" once standardized.
        expanded = *home + (slash == std::string::npos ? "" : path.substr(slash));
    }
    // restoreCleanup has no prefix check of its own, so this is where it refuses a relative path.
    if (!expanded.starts_with('/')) return std::nullopt;
    return PathRules::standardize(expanded);
}

Uuid parsedId(const std::string& name, const Json& arguments) {
    const auto id = Uuid::parse(requiredString(name, arguments));
    if (!id) throw AgentToolError(name + " is not a valid id.");
    return *id;
}

// Keeps the order of first appearance. The search is linear, which is enough for lists held to
// kMaxProposed entries.
template <class T>
void appendOnce(std::vector<T>& list, T value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

}  // namespace

// The random id is more than a label: proposeCleanup looks its proposal up in the mailbox by the
// same id, and hands it to the agent as proposal_id.
AgentRequest AgentMCPServer::newRequest(AgentRequest::Kind kind) const {
    AgentRequest request;
    request.id = Uuid::random();
    request.kind = kind;
    request.createdAt = m_clock->now();
    request.client = m_clientName;
    return request;
}

Json AgentMCPServer::proposeCleanup(const Json& arguments) {
    // A missing list and an empty one are treated alike from here on.
    const auto paths = optionalStringArray("paths", arguments, std::nullopt).value_or(std::vector<std::string>{});
    const auto suggestions =
        optionalStringArray("suggestions", arguments, std::nullopt).value_or(std::vector<std::string>{});
    const auto freeUpGigabytes = optionalInteger("free_up_gb", arguments, 1, 250);
    if (paths.empty() && suggestions.empty() && !freeUpGigabytes)
        throw AgentToolError("Give suggestions (ids from cleanup_suggestions), paths, free_up_gb, or a mix.");
    // Counted before duplicates are dropped, so the same path given twice uses two places.
    if (paths.size() + suggestions.size() > kMaxProposed)
        throw AgentToolError("Propose at most " + std::to_string(kMaxProposed) +
                             " paths and suggestions together. For a build folder's old copies, propose its "
                             "old-build-copies suggestion instead of listing files.");
    std::vector<std::string> sentPaths;
    for (const auto& path : paths) {
        if (!path.starts_with('/') && !path.starts_with('~')) throw AgentToolError(kNotAbsolute);
        auto normalised = normalisedPath(path);
        if (!normalised) throw AgentToolError(kNotAbsolute);
        // Compared after normalising, so "/a/./b" and "/a/b" are sent as one path.
        appendOnce(sentPaths, std::move(*normalised));
    }
    std::vector<std::string> sentSuggestions;
    for (const auto& id : suggestions) {
        const std::size_t colon = id.find(':');
        // Only the shape is checked: the first colon must be followed by a slash. For "x:" the
        // comparison starts at the end of the string, which is allowed and compares as empty, so
        // the id is refused without an exception. Later colons may be part of the path.
        if (colon == std::string::npos || id.compare(colon + 1, 1, "/") != 0)
            throw AgentToolError(id +
                                 " isn't a suggestion id. Ids look like old-build-copies:/path/to/target; take them "
                                 "from cleanup_suggestions.");
        appendOnce(sentSuggestions, id);
    }
    const std::string reason = trimmedWhitespaceAndNewlines(requiredString("reason", arguments));
    // Measured after trimming, so a reason of blanks has length 0. Counting grapheme clusters
    // makes a letter with a combining accent one character, as a reader would see it.
    const std::size_t length = graphemeClusterCount(reason);
    if (length < 3 || length > 300) throw AgentToolError("reason must be 3 to 300 characters.");
    const bool freeSpaceNow = optionalBool("free_space_now", arguments).value_or(false);

    AgentRequest request = newRequest(AgentRequest::Kind::propose);
    // Optional fields are set only when they carry something, so an empty list is left out of the
    // request.
    if (!sentPaths.empty()) request.paths = std::move(sentPaths);
    request.reason = reason;
    if (!sentSuggestions.empty()) request.suggestions = std::move(sentSuggestions);
    if (freeSpaceNow) request.freeSpaceNow = true;
    // Decimal gigabytes. Widening before the multiplication matters: 250 gives 250,000,000,000,
    // far beyond 32 bits.
    if (freeUpGigabytes) request.freeUpBytes = std::int64_t{*freeUpGigabytes} * 1'000'000'000;
    const AgentResponse response = m_link.send(request, kSendTimeout);
    if (!response.ok) throw AgentToolError(response.message);

    // An accepted request may still be in preparation, so the answer is held back briefly in the
    // hope of a more useful state. Running out of time is no error: the state reached so far is
    // reported, and cleanupStatus can follow it from there.
    const double deadline = elapsed() + kPreparingWait;
    auto proposal = m_link.mailbox.currentProposal(request.id);
    while (proposal && (proposal->state == State::preparing || proposal->state == State::scanning) &&
           elapsed() < deadline) {
        sleep(kPreparingPoll);
        proposal = m_link.mailbox.currentProposal(request.id);
    }
    // The request was accepted but the mailbox holds no proposal for it. The agent still gets the
    // id, so that it can ask again.
    if (!proposal)
        return {{"proposal_id", request.id.string()}, {"state", "preparing"}, {"message", response.message}};
    return statusJSON(*proposal);
}

Json AgentMCPServer::cleanupStatus(const Json& arguments) {
    const std::string written = requiredString("proposal_id", arguments);
    const Uuid id = parsedId("proposal_id", arguments);
    const int wait = optionalInteger("wait_seconds", arguments, 0, 120).value_or(0);
    auto proposal = m_link.mailbox.currentProposal(id);
    if (!proposal) throw AgentToolError("No proposal " + written + ". Proposals are kept for a week.");
    // With a wait of 0 the deadline has already come when the loop tests it, so the first reading
    // is answered at once.
    const double deadline = elapsed() + wait;
    // Copies of the first reading, because `proposal` is replaced in the loop. Any difference from
    // them ends the wait early, for example a queue position going from 3 to 2, so the agent hears
    // of progress before the state settles.
    const auto state = proposal->state;
    const auto message = proposal->message;
    const auto queuePosition = proposal->queuePosition;
    while (!AgentProposal::isSettled(state) && elapsed() < deadline) {
        sleep(kStatusPoll);
        auto again = m_link.mailbox.currentProposal(id);
        // A proposal that disappears during the wait is answered with its last reading.
        if (!again) break;
        proposal = std::move(again);
        if (proposal->state != state || proposal->message != message || proposal->queuePosition != queuePosition)
            break;
    }
    return statusJSON(*proposal);
}

Json AgentMCPServer::restoreCleanup(const Json& arguments) {
    const Uuid receiptID = parsedId("receipt_id", arguments);
    const auto path = optionalString("path", arguments);
    // A cleanup deleted for good is answered as such whatever path was given.
    HistoryStore history(m_source.baseURL, *m_clock);
    // A history that can't be read counts as empty here, and the request goes on to the
    // application. A cleanup with recovery items left also goes on, even when some of its items
    // were deleted for good.
    for (const auto& receipt : history.peek().value_or(std::vector<CleanupRecord>{}))
        if (receipt.id == receiptID && receipt.permanentlyRemovedItemCount >= 1 && receipt.recoveryItems.empty())
            throw AgentToolError("The person deleted this cleanup's items for good, so they can't be restored.");
    std::optional<std::string> itemPath;
    if (path) {
        itemPath = normalisedPath(*path);
        if (!itemPath)
            throw AgentToolError("restore_cleanup needs the absolute path of one of the cleanup's items, and " +
                                 *path + " isn't one.");
    }

    AgentRequest request = newRequest(AgentRequest::Kind::restore);
    request.receiptID = receiptID;
    request.itemPath = std::move(itemPath);
    const AgentResponse response = m_link.send(request, kRestoreTimeout);
    if (!response.ok) throw AgentToolError(response.message);
    return {{"result", response.message}};
}

Json AgentMCPServer::statusJSON(const AgentProposal& proposal) {
    Json status = AgentQueries::proposalJSON(proposal);
    // Free space is added only in these three states, and only for a proposal that names its
    // volume.
    const bool showsSpace =
        proposal.state == State::awaitingReview || proposal.state == State::moving || proposal.state == State::completed;
    if (showsSpace && proposal.volumeName) {
        const auto volumes = m_source.volumes();
        const auto volume = std::find_if(volumes.begin(), volumes.end(), [&](const StorageVolume& v) {
            return v.isConnected && v.name == *proposal.volumeName;
        });
        // With the volume disconnected there is nothing to measure, so the status goes out without
        // the space figures.
        if (volume == volumes.end()) return status;
        // One pass over the receipts, keeping only the two figures asked for.
        std::int64_t held = 0;
        std::optional<std::int64_t> deletedForGood;
        HistoryStore history(m_source.baseURL, *m_clock);
        const bool read = history.peekEach([&](const CleanupRecord& receipt) {
            // heldInTrash takes the running total and returns the new one, so each receipt is
            // folded in as it is read.
            held = AgentQueries::heldInTrash(held, receipt, *volume);
            if (!deletedForGood && proposal.receiptID && receipt.id == *proposal.receiptID &&
                receipt.permanentlyRemovedItemCount > 0)
                deletedForGood = receipt.permanentlyRemovedBytes;
        });
        if (!read) {
            // Drops whatever was gathered before the read failed, so that a partial sum isn't
            // reported as the whole.
            held = 0;
            deletedForGood.reset();
        }
        status["space"] = AgentQueries::freeSpaceJSON(held, m_source.liveStorage(volume->mountPath).available);
        if (deletedForGood) {
            status["deleted_for_good"] = agentSize(*deletedForGood);
            status["deleted_for_good_note"] = "The person deleted these for good, so they can't be restored.";
        }
    }
    return status;
}

// Returns the id of the scan saved before the request, not of the new one. Running out of time
// doesn't throw, so a caller learns whether a newer scan exists by comparing the saved id with
// this one.
Uuid AgentMCPServer::refreshCleanupScan(const std::optional<std::string>& volumeName) {
    const StorageVolume volume = AgentQueries::pickVolume(m_source, volumeName);
    SnapshotStore scans(m_source.baseURL);
    // Saved dates keep whole seconds, so two quick scans can share one: the
    // scan's own id says whether a new one was saved.
    const auto savedScan = [&]() -> Uuid {
        const auto snapshot = scans.load(volume.id, false);
        // A default Uuid stands for no saved scan, so a first scan also counts as a change.
        return snapshot ? snapshot->id : Uuid();
    };
    // Must be read before the request is sent. A scan saved before this reading would become the
    // baseline itself, and the loop below would wait its full 25 seconds for a change that had
    // already happened.
    const Uuid baseline = savedScan();
    AgentRequest request = newRequest(AgentRequest::Kind::scan);
    request.volumeID = volume.id;
    const AgentResponse response = m_link.send(request, kSendTimeout);
    if (!response.ok) throw AgentToolError(response.message);
    const double deadline = elapsed() + kRefreshWait;
    while (elapsed() < deadline && savedScan() == baseline) sleep(kRefreshPoll);
    return baseline;
}

}  // namespace dravik
