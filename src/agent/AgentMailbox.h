#pragma once

// The agent mailbox: the folder of small JSON files through which the MCP
// server process and the running application talk, and nothing else. No
// state is kept in memory: every operation reads or writes the folder when
// it is called, so either process may start, stop or crash at any time and
// the other finds the truth on disk. Consistency rests on three guarantees
// of the file system: every record is replaced whole (a temporary file
// renamed over it, whose name never ends in ".json"), a claim is one rename
// (so exactly one of a claim and a withdrawal wins), and one exclusive lock
// on "mailbox.lock" (AgentMailboxLock) picks the one instance that serves.
//
// There is no notification: a request's rename into "requests" is what the
// serving application watches for, beside its regular poll.
//
// Threads: a mailbox is a value over a folder; copies may be used on
// different threads. waitForResponse blocks its caller.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/AgentProposal.h"
#include "agent/AgentRecords.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/ProcessTable.h"
#include "platform/Uuid.h"

namespace dravik {

class AgentMailbox {
public:
    // Ages past which leftovers go (compared by strictly greater than).
    static constexpr double kRequestLifetime = 120;            // by "createdAt"
    static constexpr double kUnreadableRequestLifetime = 60;   // by modification date
    static constexpr double kResponseLifetime = 120;           // by modification date
    static constexpr double kSettledProposalLifetime = 604800;  // by "updatedAt"
    static constexpr double kResponsePollInterval = 0.1;
    // No mailbox file is read beyond this size; a larger one is unreadable.
    static constexpr std::size_t kMaxRecordBytes = 8u << 20;

    // `clock` and `processes`: non-owning; they outlive every copy.
    explicit AgentMailbox(std::string directory, Clock& clock = Clock::system(),
                          const ProcessTable& processes = ProcessTable::system());
    // The folder "Agent" in the application-support folder.
    static AgentMailbox standard(Clock& clock = Clock::system(), const ProcessTable& processes = ProcessTable::system());

    const std::string& directory() const { return m_directory; }
    std::string requestURL(const Uuid& id) const;   // requests/<ID>.json
    std::string claimedURL(const Uuid& id) const;   // requests/<ID>.claimed
    std::string responseURL(const Uuid& id) const;  // responses/<ID>.json
    std::string proposalURL(const Uuid& id) const;  // proposals/<ID>.json
    std::string presenceURL() const;                // app.json
    std::string lockURL() const;                    // mailbox.lock
    // The receipts file the mailbox reads, in the folder above it.
    std::string receiptsFolder() const;

    // Writes the record whole and atomically, creating the folder (0700).
    // Throws std::system_error; the old file stays then.
    void write(const AgentRequest& request, const std::string& path) const;
    void write(const AgentResponse& response, const std::string& path) const;
    void write(const AgentProposal& proposal, const std::string& path) const;
    void write(const AgentAppPresence& presence, const std::string& path) const;

    // Application side. `save` writes proposals/<ID>.json, ignoring a failure.
    void save(const AgentProposal& proposal) const;
    // Takes a waiting request on: renames requests/<ID>.json to its claimed
    // name. False when the request was withdrawn or claimed first.
    bool claim(const Uuid& id) const;
    // Answers a served request (responded now) and removes its files;
    // failures are ignored.
    void finish(const AgentRequest& request, bool ok, const std::string& message) const;
    // The waiting requests, oldest "createdAt" first (stable), after deleting
    // stale ones: a request older than 120 s, and an unreadable file whose
    // modification date is more than 60 s old (kept while that date cannot
    // be read). Claimed requests are never listed.
    std::vector<AgentRequest> pendingRequests(Date now) const;
    // Settles the proposals of instances that are gone, writing them back;
    // deletes settled proposals a week after their last change, responses
    // nobody read after 120 s, and every claim (its instance no longer
    // serves). The caller holds the lock.
    void tidy(Date now) const;
    // Removes "app.json" when it names `pid`; anything else is left alone.
    void withdrawPresence(int pid) const;

    // MCP side. Withdraws a request that was never claimed: true when its
    // file was removed here (the application cannot take it any more), false
    // when it could not be (claimed, or gone).
    bool withdraw(const Uuid& id) const;
    // The response to `id` once it exists, read once at least and then
    // every 0.1 s until `timeout` seconds have passed on the continuous
    // clock; its file is deleted once read. An unreadable response counts as
    // not there yet.
    std::optional<AgentResponse> waitForResponse(const Uuid& id, double timeout) const;
    // The presence of the application instance that serves agents, when that
    // instance is alive: not this process, a live process id, and (where its
    // program can be read) running the program file "bundlePath" names, so
    // that a reused process id does not pass for the application.
    std::optional<AgentAppPresence> runningApp() const;
    // The proposal as the agent should see it: as stored while it is settled
    // or its owner runs; otherwise settled against the receipts, without
    // writing it back (the next tidy does). Nothing when missing or unreadable.
    std::optional<AgentProposal> currentProposal(const Uuid& id) const;

    // Both sides.
    // Agents are allowed unless "access-off" exists (also with no folder).
    bool agentsAllowed() const;
    // Throws std::system_error; removing an absent "access-off" is no error.
    void setAgentsAllowed(bool allowed) const;
    // A process's start time as stored in "ownerStart"; nothing for ids below
    // 1 or a process that cannot be read.
    std::optional<std::int64_t> processStart(int pid) const;
    // Whether the instance that owns the proposal still runs (by "ownerPID",
    // else the pid of "app.json"; with "ownerStart", only a process that
    // started then counts).
    bool ownerIsRunning(const AgentProposal& proposal) const;
    // Every readable proposal, in the folder's listing order; unreadable
    // files are skipped and left in place.
    std::vector<AgentProposal> allProposals() const;

private:
    struct StoredProposal {
        std::string path;
        AgentProposal proposal;
    };
    std::vector<StoredProposal> storedProposals() const;
    std::vector<CleanupRecord> receipts() const;
    std::string folder(const char* name) const;

    std::string m_directory;
    Clock* m_clock;
    const ProcessTable* m_processes;
};

}  // namespace dravik
