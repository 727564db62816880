/*
 * Passes requests, responses, proposals and the application's presence between two processes as
 * one file per record. A request is written under its id, renamed when claimed, answered by a
 * response file and then removed; the asking side polls for that response and deletes it once
 * read. A record that cannot be read counts as absent, and leftovers go by age in pendingRequests
 * and tidy. An open proposal whose owner is gone is settled from the cleanup receipts, for one
 * reader in currentProposal or on disk in tidy. Nothing here takes the lock itself, so tidy relies
 * on its caller holding it.
 */
#include "agent/AgentMailbox.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "cleanup/HistoryStore.h"
#include "cleanup/StoreFiles.h"
#include "core/PathRules.h"
#include "core/json/JsonCoding.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/RelativeFileOperations.h"

namespace dravik {
namespace {

constexpr const char* kPresenceFile = "app.json";
constexpr const char* kAccessOffFile = "access-off";
constexpr const char* kLockFile = "mailbox.lock";
constexpr const char* kRequests = "requests";
constexpr const char* kResponses = "responses";
constexpr const char* kProposals = "proposals";
// pendingRequests and storedProposals accept only names with this ending, which keeps claimed
// requests and unfinished temporary files out of their results.
constexpr std::string_view kRecordSuffix = ".json";
constexpr std::string_view kClaimedSuffix = ".claimed";

template <class Record>
std::optional<Record> readRecord(const std::string& path) {
    // The limit is 8 << 20, or 8,388,608 bytes.
    return StoreFiles::readOrNothing<Record>(path, AgentMailbox::kMaxRecordBytes);
}

template <class Record>
void writeRecord(const Record& record, const std::string& path) {
    StoreFiles::writeWhole(PathRules::deletingLastComponent(path), path, json::encodeTessik(record));
}

// Removes a file whose removal may fail harmlessly (already gone, or left
// for the next tidy).
void removeQuietly(const std::string& path) {
    // Only std::system_error is swallowed; any other exception still reaches the caller.
    try {
        removeFile(path);
    } catch (const std::system_error&) {
    }
}

// The names in a folder; none when it is missing or cannot be listed.
std::pair<std::optional<DirectoryHandle>, std::vector<std::string>> listing(const std::string& path) {
    auto dir = DirectoryHandle::open(path);
    // Without a handle the list of names is empty too. Callers rely on this: they dereference the
    // handle only inside a loop over the names.
    if (!dir) return {};
    auto names = entryNames(*dir);
    return {std::move(dir), std::move(names)};
}

// Adds a span to a clock reading without wrapping. Fractions round up so that a wait never ends
// early: 1.5 ns becomes 2 ns.
std::uint64_t nanosecondsAfter(std::uint64_t start, double seconds) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // Written as a negation so that NaN, like zero and negative spans, returns `start`.
    if (!(seconds > 0)) return start;
    const double ns = std::ceil(seconds * 1e9);
    // Infinite or huge spans stop at the largest value, which also keeps the cast below within
    // range.
    if (ns >= static_cast<double>(kMax - start)) return kMax;
    return start + static_cast<std::uint64_t>(ns);
}

}  // namespace

AgentMailbox::AgentMailbox(std::string directory, Clock& clock, const ProcessTable& processes)
    : m_directory(std::move(directory)), m_clock(&clock), m_processes(&processes) {}

AgentMailbox AgentMailbox::standard(Clock& clock, const ProcessTable& processes) {
    return AgentMailbox(Paths::applicationSupportDirectory() + "/Agent", clock, processes);
}

// Also builds the paths of single files directly in the mailbox, such as app.json and
// mailbox.lock.
std::string AgentMailbox::folder(const char* name) const { return m_directory + "/" + name; }
std::string AgentMailbox::requestURL(const Uuid& id) const { return folder(kRequests) + "/" + id.string() + ".json"; }
std::string AgentMailbox::claimedURL(const Uuid& id) const {
    return folder(kRequests) + "/" + id.string() + ".claimed";
}
std::string AgentMailbox::responseURL(const Uuid& id) const {
    return folder(kResponses) + "/" + id.string() + ".json";
}
std::string AgentMailbox::proposalURL(const Uuid& id) const {
    return folder(kProposals) + "/" + id.string() + ".json";
}
std::string AgentMailbox::presenceURL() const { return folder(kPresenceFile); }
std::string AgentMailbox::lockURL() const { return folder(kLockFile); }
std::string AgentMailbox::receiptsFolder() const { return PathRules::deletingLastComponent(m_directory); }

void AgentMailbox::write(const AgentRequest& request, const std::string& path) const { writeRecord(request, path); }
void AgentMailbox::write(const AgentResponse& response, const std::string& path) const {
    writeRecord(response, path);
}
void AgentMailbox::write(const AgentProposal& proposal, const std::string& path) const {
    writeRecord(proposal, path);
}
void AgentMailbox::write(const AgentAppPresence& presence, const std::string& path) const {
    writeRecord(presence, path);
}

void AgentMailbox::save(const AgentProposal& proposal) const {
    try {
        write(proposal, proposalURL(proposal.id));
    } catch (const std::exception&) {
        // The next change writes it again; the agent sees the older state meanwhile.
    }
}

// The rename is itself the test: once a withdrawal or another claim has taken the file, it fails.
// Checking for the file first would leave a gap between the check and the claim. Any other file
// system error also counts as not claimed.
bool AgentMailbox::claim(const Uuid& id) const {
    try {
        renamePath(requestURL(id), claimedURL(id));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// The response is written before the request's files go, so a crash in between leaves a claim for
// tidy to remove, not a request that vanished without its answer.
void AgentMailbox::finish(const AgentRequest& request, bool ok, const std::string& message) const {
    try {
        write(AgentResponse{request.id, ok, message, m_clock->now()}, responseURL(request.id));
    } catch (const std::exception&) {
        // The agent times out and is told where to look for the outcome.
    }
    removeQuietly(claimedURL(request.id));
    // Covers a request answered without having been claimed, which pendingRequests would otherwise
    // list again.
    removeQuietly(requestURL(request.id));
}

std::vector<AgentRequest> AgentMailbox::pendingRequests(Date now) const {
    auto [dir, names] = listing(folder(kRequests));
    std::vector<AgentRequest> kept;
    for (const auto& name : names) {
        if (!name.ends_with(kRecordSuffix)) continue;
        if (auto request = readRecord<AgentRequest>(dir->childPath(name))) {
            // A request exactly 120 s old is kept, and so is one whose "createdAt" lies in the
            // future, as its age is negative.
            if (now - request->createdAt > kRequestLifetime)
                removeFileAt(*dir, name);
            else
                kept.push_back(std::move(*request));
            continue;
        }
        // Unreadable: a writer that crashed, or a file nobody should have put
        // here. It goes once it is old enough, never while its age is unknown.
        auto status = dir->statAt(name);
        if (status && now - status->modified > kUnreadableRequestLifetime) removeFileAt(*dir, name);
    }
    // Requests with equal creation times keep the order of the folder listing.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const AgentRequest& a, const AgentRequest& b) { return a.createdAt < b.createdAt; });
    return kept;
}

void AgentMailbox::tidy(Date now) const {
    std::optional<std::vector<CleanupRecord>> history;  // read once, when a moving proposal needs it
    // storedProposals returns a finished list, so deleting and rewriting files inside the loop
    // cannot disturb the iteration.
    for (const auto& [path, proposal] : storedProposals()) {
        if (proposal.isSettled()) {
            if (now - proposal.updatedAt > kSettledProposalLifetime) removeQuietly(path);
            continue;
        }
        // Every open proposal is settled, whoever owned it: the caller holds
        // the lock, so no other instance is serving.
        if (proposal.state == AgentProposal::State::moving && !history) history = receipts();
        // Proposals met before the first moving one are settled against an empty list, since the
        // receipts have not been read yet.
        try {
            write(proposal.settled(history ? *history : std::vector<CleanupRecord>{}, now), path);
        } catch (const std::exception&) {
            // Settled again by the next tidy; readers settle it themselves meanwhile.
        }
    }
    {
        auto [dir, names] = listing(folder(kResponses));
        for (const auto& name : names) {
            auto status = dir->statAt(name);
            // An unknown modification date counts as now, giving age 0, so the file stays for a
            // later tidy.
            const Date modified = status ? status->modified : now;
            if (now - modified > kResponseLifetime) removeFileAt(*dir, name);
        }
    }
    // Claims go whatever their age. Requests still waiting are left alone, as pendingRequests
    // judges those.
    auto [dir, names] = listing(folder(kRequests));
    for (const auto& name : names)
        if (name.ends_with(kClaimedSuffix)) removeFileAt(*dir, name);
}

// The comparison keeps an instance that is quitting from removing the presence of another that has
// since written its own.
void AgentMailbox::withdrawPresence(int pid) const {
    auto presence = readRecord<AgentAppPresence>(presenceURL());
    if (presence && presence->pid == pid) removeQuietly(presenceURL());
}

// Competes with claim for the same file name: the removal and the rename cannot both succeed. True
// therefore means that no claim took the request and none can any more.
bool AgentMailbox::withdraw(const Uuid& id) const {
    auto dir = DirectoryHandle::open(folder(kRequests));
    return dir && removeFileAt(*dir, id.string() + ".json") == 0;
}

// The file is read before the deadline is tested, so a timeout of 0 still gets one look. Sleeps
// are not shortened to fit the deadline: with 0.25 s the reads fall at about 0, 0.1 and 0.2 s, and
// the wait gives up at about 0.3 s.
std::optional<AgentResponse> AgentMailbox::waitForResponse(const Uuid& id, double timeout) const {
    const std::uint64_t deadline = nanosecondsAfter(m_clock->continuousNanoseconds(), timeout);
    const std::string path = responseURL(id);
    for (;;) {
        if (auto response = readRecord<AgentResponse>(path)) {
            // Reading consumes the response; a second wait for the same id would find nothing.
            removeQuietly(path);
            return response;
        }
        m_clock->sleepUntil(nanosecondsAfter(m_clock->continuousNanoseconds(), kResponsePollInterval), {});
        if (m_clock->continuousNanoseconds() >= deadline) return std::nullopt;
    }
}

// Each test can only rule the recorded instance out. The last one rejects on a definite false
// alone, so a program that cannot be identified still passes on its live process id.
std::optional<AgentAppPresence> AgentMailbox::runningApp() const {
    auto presence = readRecord<AgentAppPresence>(presenceURL());
    if (!presence) return std::nullopt;
    if (presence->pid == m_processes->currentProcessID()) return std::nullopt;
    if (presence->pid < 1 || !m_processes->isAlive(presence->pid)) return std::nullopt;
    // A live pid alone may be a process the system handed the number to after
    // the application crashed; when its program can be read it must be ours.
    if (m_processes->runsExecutable(presence->pid, presence->bundlePath) == false) return std::nullopt;
    return presence;
}

std::optional<AgentProposal> AgentMailbox::currentProposal(const Uuid& id) const {
    auto proposal = readRecord<AgentProposal>(proposalURL(id));
    if (!proposal) return std::nullopt;
    // A settled proposal is final and needs no look at its owner. An open one belongs to its owner
    // while that process runs, so its stored state is returned untouched.
    if (proposal->isSettled() || ownerIsRunning(*proposal)) return proposal;
    return proposal->settled(receipts(), m_clock->now());
}

bool AgentMailbox::agentsAllowed() const { return !pathExistsNoFollow(folder(kAccessOffFile)); }

// Only the existence of "access-off" matters to agentsAllowed, hence the empty content.
void AgentMailbox::setAgentsAllowed(bool allowed) const {
    if (allowed)
        removeFile(folder(kAccessOffFile));
    else
        StoreFiles::writeWhole(m_directory, folder(kAccessOffFile), "");
}

std::optional<std::int64_t> AgentMailbox::processStart(int pid) const {
    if (pid < 1) return std::nullopt;
    return m_processes->startTime(pid);
}

bool AgentMailbox::ownerIsRunning(const AgentProposal& proposal) const {
    int pid = 0;
    if (proposal.ownerPID) {
        pid = *proposal.ownerPID;
    } else if (auto presence = readRecord<AgentAppPresence>(presenceURL())) {
        // A proposal that records no owner is taken to belong to the instance named in app.json;
        // without that file nobody owns it.
        pid = presence->pid;
    } else {
        return false;
    }
    if (pid < 1) return false;
    // With no start time recorded, a live process id is all there is to go by.
    if (!proposal.ownerStart) return m_processes->isAlive(pid);
    // Guards against a reused process id: if the owner was process 500 started at 1000, a process
    // 500 started at 2000 does not count. A start time that cannot be read counts as not running.
    auto started = processStart(pid);
    return started && *started == *proposal.ownerStart;
}

std::vector<AgentProposal> AgentMailbox::allProposals() const {
    std::vector<AgentProposal> proposals;
    for (auto& stored : storedProposals()) proposals.push_back(std::move(stored.proposal));
    return proposals;
}

std::vector<AgentMailbox::StoredProposal> AgentMailbox::storedProposals() const {
    auto [dir, names] = listing(folder(kProposals));
    std::vector<StoredProposal> stored;
    for (const auto& name : names) {
        if (!name.ends_with(kRecordSuffix)) continue;
        std::string path = dir->childPath(name);
        // The path is kept beside the record so that tidy rewrites or deletes the very file it
        // came from, even if its name does not match the proposal's id.
        if (auto proposal = readRecord<AgentProposal>(path)) stored.push_back({std::move(path), std::move(*proposal)});
    }
    return stored;
}

std::vector<CleanupRecord> AgentMailbox::receipts() const {
    // peek, never load: the agent side must not set aside a file of the
    // application's that it cannot read.
    HistoryStore store(receiptsFolder(), *m_clock);
    // A history that is missing or cannot be read gives an empty list, so proposals are then
    // settled as if there were no receipts.
    return store.peek().value_or(std::vector<CleanupRecord>{});
}

}  // namespace dravik
