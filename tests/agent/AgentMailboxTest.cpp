/*
 * Checks the folder through which an agent and the application exchange JSON records: requests,
 * responses, proposals and the application's presence, plus the lock that lets one instance serve
 * it. A request is written, claimed by the serving side, finished with a response and read back by
 * the waiting side, while tidy and currentProposal settle what a gone process left behind. The
 * tests drive the real file system inside a temporary tree, with a stepping clock for waits and
 * injected faults for calls that fail. Ages are counted back from kNow, the instant also handed to
 * the mailbox, so limits can be tested to the second. Liveness and locking are tested against real
 * child processes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "ChildProcess.h"
#include "FaultFs.h"
#include "ProcessProbe.h"
#include "TempTree.h"
#include "agent/AgentMailbox.h"
#include "agent/AgentMailboxLock.h"
#include "cleanup/HistoryStore.h"
#include "cleanup/StoreFiles.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"

// POSIX leaves it to the program to declare environ. The lock test hands it to posix_spawn so the
// spawned program gets the same environment.
extern char** environ;

namespace dravik {
namespace {

using test::kNow;
using test::namesIn;
using test::makeProposal;
using test::makeRequest;
using State = AgentProposal::State;
using Kind = AgentRequest::Kind;

constexpr double kDay = 86'400;

// Masks off the file type and keeps the permission, set-id and sticky bits, so a folder and a file
// compare alike. A path that can't be read gives 0, which fails the comparison with 0700 or 0600
// instead of throwing.
std::uint32_t modeOf(const std::string& path) {
    auto status = statNoFollow(path);
    return status ? status->mode & 07777 : 0;
}

// A child that runs `program` until the test ends (stopped with it).
ChildProcess startChild(const std::string& program, std::vector<std::string> arguments = {"30"}) {
    // The default argument suits /bin/sleep: thirty seconds, so even a child that is not stopped
    // ends by itself.
    ProcessLaunch launch;
    launch.executable = program;
    launch.arguments = std::move(arguments);
    return ProcessRunner::system().start(launch, STDERR_FILENO);
}

// The pid of a process that has ended and been reaped.
int deadPid() {
    // An ended child stays a zombie, still found by a signal probe, until its parent waits for it.
    // Reaping it here is what makes the pid name no process.
    ChildProcess child = startChild("/bin/true", {});
    const int pid = child.pid();
    child.reap();
    return pid;
}

// Shares one mailbox in a fresh tree. The Agent folder is not created by the fixture, so each test
// starts with nothing on disk until it writes something.
class AgentMailboxTest : public ::testing::Test {
protected:
    test::TempTree tree;
    test::SteppingClock clock;
    // Members are initialised in the order they are declared: tree must come before support, and
    // support and clock before mailbox, which takes both.
    std::string support = tree.path("support");
    AgentMailbox mailbox{support + "/Agent", clock};
    const int ownPid = static_cast<int>(::getpid());

    std::string at(const std::string& relative) const { return mailbox.directory() + "/" + relative; }
    // Puts text in place without the mailbox's own encoding, for records that are cut short or
    // have the wrong shape. Returns the full path, so the call can be passed straight to age.
    std::string writeRaw(const std::string& relative, const std::string& text) const {
        return tree.writeFile("support/Agent/" + relative, text);
    }
    // setModified wants a path relative to the tree, so the root and the slash after it are cut
    // off. The file's modification time becomes kNow minus the seconds, which makes it exactly
    // that old for a call given kNow.
    void age(const std::string& path, double seconds) const {
        tree.setModified(path.substr(tree.root().size() + 1), (kNow - seconds).timeIntervalSince1970());
    }
    // Takes the pid as it comes, alive or not, so tests can record 0, -1 or a process that has
    // ended.
    void writePresence(int pid, const std::string& bundlePath) const {
        mailbox.write(AgentAppPresence{pid, bundlePath, "1.0", kNow}, mailbox.presenceURL());
    }
};

TEST_F(AgentMailboxTest, MissingFolderReadsAsEmptyAndIsNotCreated) {
    const Uuid id = Uuid::random();
    EXPECT_TRUE(mailbox.agentsAllowed());
    EXPECT_TRUE(mailbox.pendingRequests(kNow).empty());
    EXPECT_TRUE(mailbox.allProposals().empty());
    EXPECT_FALSE(mailbox.runningApp());
    EXPECT_FALSE(mailbox.currentProposal(id));
    EXPECT_FALSE(mailbox.waitForResponse(id, 0));
    EXPECT_FALSE(mailbox.withdraw(id));
    EXPECT_FALSE(mailbox.claim(id));
    // Agents are allowed while the switch file is absent, so allowing them again has nothing to
    // write or remove.
    EXPECT_NO_THROW(mailbox.setAgentsAllowed(true));
    mailbox.tidy(kNow);
    mailbox.withdrawPresence(ownPid);
    // Looks at the parent of the mailbox folder: none of the calls above, the changing ones
    // included, may create even the outer folder.
    EXPECT_FALSE(pathExistsNoFollow(support));
}

TEST_F(AgentMailboxTest, WritesWholeRecordsIntoPrivateFolders) {
    const AgentRequest request = makeRequest(Kind::scan);
    const std::string path = mailbox.requestURL(request.id);
    EXPECT_EQ(path, at("requests/" + request.id.string() + ".json"));
    // While the record is being written, nothing in the folder ends in
    // ".json", so no listing can pick up a half-written request.
    std::vector<std::string> duringWrite;
    test::FaultFs faults;
    // The hook runs just before the temporary file is renamed to its final path, the last moment
    // at which a half-finished write could show. It lists the folder then, for the two checks that
    // follow.
    faults.before(fault::Operation::rename, path, [&] { duringWrite = namesIn(at("requests")); });
    mailbox.write(request, path);
    ASSERT_EQ(duringWrite.size(), 1u);
    EXPECT_TRUE(duringWrite[0].starts_with("." + request.id.string() + ".json.tmp-")) << duringWrite[0];
    EXPECT_EQ(namesIn(at("requests")), std::vector<std::string>{request.id.string() + ".json"});
    EXPECT_EQ(json::decodeText<AgentRequest>(*readRegularFile(path, 1 << 20)), request);
    // The write had to create these three folders itself, the outer one included, and must shut
    // out group and others on each, whatever the file's own mode.
    for (const auto& folder : {support, mailbox.directory(), at("requests")}) EXPECT_EQ(modeOf(folder), 0700u) << folder;
    EXPECT_EQ(modeOf(path), 0600u);

    const mode_t umask = ::umask(022);  // the lock file's mode is what open leaves of 0644
    // With the umask at 022, 0644 stays 0644. Under a stricter one such as 077 the same open would
    // leave 0600 and the mode check below would fail for a reason outside the lock.
    AgentMailboxLock lock(mailbox.lockURL());
    ASSERT_TRUE(lock.acquire());
    ::umask(umask);
    // Acquiring again through the object that already holds the lock succeeds and changes nothing,
    // unlike an attempt through a second object.
    EXPECT_TRUE(lock.acquire());
    EXPECT_EQ(modeOf(mailbox.lockURL()), 0644u);
}

// The switch is the mere presence of an empty file: there means off, absent means allowed. A
// change that fails must throw and leave the earlier answer standing.
TEST_F(AgentMailboxTest, AccessSwitch) {
    mailbox.setAgentsAllowed(false);
    EXPECT_FALSE(mailbox.agentsAllowed());
    EXPECT_EQ(readRegularFile(at("access-off"), 16), "");
    // Turning off twice and on once ends in allowed, because the state is one file and not a
    // count.
    mailbox.setAgentsAllowed(false);
    mailbox.setAgentsAllowed(true);
    EXPECT_TRUE(mailbox.agentsAllowed());
    EXPECT_NO_THROW(mailbox.setAgentsAllowed(true));

    test::FaultFs faults;
    // If the marker can't be written, agents remain allowed. The caller has to learn this from the
    // exception, with the system's error code intact, or it would believe access was off.
    faults.fail(fault::Operation::write, at("access-off"), EROFS);
    try {
        mailbox.setAgentsAllowed(false);
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EROFS);
    }
    EXPECT_TRUE(mailbox.agentsAllowed());
    writeRaw("access-off", "");
    // The opposite failure: the marker can't be removed, so agents stay shut out and the caller is
    // told by an exception.
    faults.fail(fault::Operation::remove, at("access-off"), EACCES);
    EXPECT_THROW(mailbox.setAgentsAllowed(true), std::system_error);
    EXPECT_FALSE(mailbox.agentsAllowed());
}

// One listing of one folder holds every kind of entry at once. A readable request is dropped when
// its createdAt is more than 120 s back, an unreadable one when its modification time is more than
// 60 s back. Names that don't end in .json are passed over.
TEST_F(AgentMailboxTest, PendingRequestsByAgeAndReadability) {
    // returned and kept are separate questions: an unreadable file that is still young is not
    // returned but stays, since it may yet be readable at a later look.
    struct Entry {
        const char* name;
        std::string file;
        bool returned;
        bool kept;
    };
    // The age goes into the record's createdAt, not into the file's modification time, because
    // that is what a readable request is judged by.
    auto request = [&](double age) {
        const AgentRequest r = makeRequest(Kind::scan, kNow - age);
        mailbox.write(r, mailbox.requestURL(r.id));
        return r.id.string() + ".json";
    };
    // The JSON breaks off after the first key, so it can't be decoded and only the file's
    // modification time can tell its age.
    auto garbage = [&](const std::string& name, double seconds) {
        age(writeRaw("requests/" + name, "{\"id\": "), seconds);
        return name;
    };
    const AgentRequest target = makeRequest(Kind::scan);
    // The link points at a well-formed request outside the folder. If links were followed, it
    // would turn up among the pending ones.
    mailbox.write(target, tree.path("elsewhere.json"));
    tree.symlink(tree.path("elsewhere.json"), "support/Agent/requests/link.json");
    age(at("requests/link.json"), 61);
    // Opening a FIFO for reading normally blocks until a writer appears. A listing that did so
    // would hang here, so these two entries also show that the read does not wait.
    tree.makeFifo("support/Agent/requests/fifo-new.json");
    age(at("requests/fifo-new.json"), 30);
    tree.makeFifo("support/Agent/requests/fifo-old.json");
    age(at("requests/fifo-old.json"), 61);
    // Spaces after a JSON value are legal, so the text would decode. The padding alone is as long
    // as the size limit, and the record in front of it takes the total over.
    std::string oversize = json::encodeTessik(makeRequest(Kind::scan)) + std::string(AgentMailbox::kMaxRecordBytes, ' ');
    age(writeRaw("requests/oversize.json", oversize), 30);
    const AgentRequest claimed = makeRequest(Kind::scan);
    mailbox.write(claimed, mailbox.claimedURL(claimed.id));
    age(writeRaw("requests/.x.json.tmp-0123", "{"), 3600);

    // The pairs sit on both sides of each limit: 120 s is still returned and 121 s deleted, 60 s
    // is still kept and 61 s deleted. The limits themselves therefore belong to the permitted
    // range.
    const std::vector<Entry> entries{
        {"created 120 s ago", request(120), true, true},
        {"created 121 s ago", request(121), false, false},
        {"created just now", request(0), true, true},
        {"unreadable, 30 s old", garbage("a.json", 30), false, true},
        {"unreadable, 60 s old", garbage("b.json", 60), false, true},
        {"unreadable, 61 s old", garbage("c.json", 61), false, false},
        {"unreadable, age unknown", garbage("d.json", 3600), false, true},
        {"link to a request", "link.json", false, false},
        {"FIFO, 30 s old", "fifo-new.json", false, true},
        {"FIFO, 61 s old", "fifo-old.json", false, false},
        {"over 8 MiB", "oversize.json", false, true},
        {"claimed", claimed.id.string() + ".claimed", false, true},
        {"half written", ".x.json.tmp-0123", false, true},
    };
    test::FaultFs faults;
    // With stat failing, the age of d.json is unknown. It is an hour old and would be deleted if
    // that could be read, but an unknown age must not count as too old.
    faults.fail(fault::Operation::stat, at("requests/d.json"), EACCES);
    const auto pending = mailbox.pendingRequests(kNow);

    std::set<std::string> returned;
    for (const auto& r : pending) returned.insert(r.id.string() + ".json");
    const auto left = namesIn(at("requests"));
    for (const auto& e : entries) {
        EXPECT_EQ(returned.count(e.file), e.returned ? 1u : 0u) << e.name;
        EXPECT_EQ(std::count(left.begin(), left.end(), e.file), e.kept ? 1 : 0) << e.name;
    }
    // The two are the requests made 120 s and 0 s ago. File names come from random ids, so their
    // order in the folder says nothing about age and the result has to be sorted.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_LT(pending[0].createdAt, pending[1].createdAt);  // oldest first
    EXPECT_TRUE(pathExistsNoFollow(tree.path("elsewhere.json")));  // the link went, not its target
}

// Follows a request through its states on disk: claim turns the .json name into .claimed, and
// finish writes the response and removes the claim.
TEST_F(AgentMailboxTest, ClaimAndFinish) {
    const AgentRequest request = makeRequest(Kind::propose);
    mailbox.write(request, mailbox.requestURL(request.id));
    ASSERT_TRUE(mailbox.claim(request.id));
    EXPECT_FALSE(mailbox.claim(request.id));     // claimed once
    EXPECT_FALSE(mailbox.withdraw(request.id));  // too late to withdraw
    EXPECT_TRUE(mailbox.pendingRequests(kNow).empty());
    EXPECT_EQ(namesIn(at("requests")), std::vector<std::string>{request.id.string() + ".claimed"});

    mailbox.finish(request, false, "Agents are off.");
    EXPECT_TRUE(namesIn(at("requests")).empty());
    // The response carries the time from the mailbox's clock, and a time-out of 0 is enough
    // because it is already there.
    EXPECT_EQ(mailbox.waitForResponse(request.id, 0), (AgentResponse{request.id, false, "Agents are off.", kNow}));
    EXPECT_TRUE(namesIn(at("responses")).empty());  // read once, then gone

    // A response that cannot be written still clears the claim: the agent
    // then times out and is told where to look.
    const AgentRequest second = makeRequest(Kind::scan);
    mailbox.write(second, mailbox.requestURL(second.id));
    ASSERT_TRUE(mailbox.claim(second.id));
    test::FaultFs faults;
    // finish must not throw when the disk is full. It gives up on the response, leaves no partial
    // file and still removes the claim.
    faults.fail(fault::Operation::write, mailbox.responseURL(second.id), ENOSPC);
    mailbox.finish(second, true, "Scan started.");
    EXPECT_TRUE(namesIn(at("requests")).empty());
    EXPECT_TRUE(namesIn(at("responses")).empty());
}

TEST_F(AgentMailboxTest, WaitForResponseOnTheContinuousClock) {
    const Uuid id = Uuid::random();
    const AgentResponse answer{id, true, "Done.", kNow};

    // A time-out of 0 still reads once.
    mailbox.write(answer, mailbox.responseURL(id));
    EXPECT_EQ(mailbox.waitForResponse(id, 0), answer);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_FALSE(mailbox.waitForResponse(id, 0));
    // The failed wait with a time-out of 0 cost one sleep, while the successful one before it cost
    // none: the read comes before the first sleep.
    EXPECT_EQ(clock.sleeps, 1);

    // An answer written meanwhile is read at the next look.
    clock.onStep = [&](double t) {
        // A window around 0.4 rather than an equality test allows for rounding in the added steps.
        // The clock has already moved by the one sleep above, so an answer written near 0.4 is
        // found 0.3 s into this wait.
        if (t >= 0.35 && t < 0.45) mailbox.write(answer, mailbox.responseURL(id));
    };
    const double start = clock.elapsed();
    EXPECT_EQ(mailbox.waitForResponse(id, 1), answer);
    EXPECT_NEAR(clock.elapsed() - start, 0.3, 1e-9);

    // A clock change stretches nor cuts the wait; an unreadable answer is
    // not there yet and stays for tidy.
    for (double step : {-3600.0, 3600.0}) {
        writeRaw("responses/" + id.string() + ".json", "{\"requestID\": ");
        // Moves the wall clock by an hour at every step, back in the first round and forward in
        // the second. The wait must still end after 1.0 s of elapsed time, so its deadline can't
        // rest on the wall clock.
        clock.onStep = [&](double) { clock.wallOffset += step; };
        const double before = clock.elapsed();
        EXPECT_FALSE(mailbox.waitForResponse(id, 1));
        EXPECT_NEAR(clock.elapsed() - before, 1.0, 1e-9) << step;
        EXPECT_TRUE(pathExistsNoFollow(mailbox.responseURL(id)));
    }
}

// The recorded pid must belong to a living process other than the caller that runs the recorded
// program. Each case overwrites the same app.json and asks once.
TEST_F(AgentMailboxTest, RunningAppNeedsALiveInstanceOfTheProgram) {
    ChildProcess sleeper = startChild("/bin/sleep");
    // Zero and -1 need their own cases: for kill they mean the caller's process group and every
    // process it may signal, so a bare liveness probe would succeed for both.
    const struct {
        const char* name;
        std::optional<std::pair<int, std::string>> presence;  // nothing: garbage in app.json
        bool running;
    } cases[] = {
        {"live instance", std::pair{sleeper.pid(), "/bin/sleep"}, true},
        {"this process", std::pair{ownPid, currentExecutablePath()}, false},
        {"pid 0", std::pair{0, "/bin/sleep"}, false},
        {"pid -1", std::pair{-1, "/bin/sleep"}, false},
        {"no such process", std::pair{deadPid(), "/bin/sleep"}, false},
        {"pid reused by another program", std::pair{sleeper.pid(), "/bin/sh"}, false},
        {"program file gone", std::pair{sleeper.pid(), tree.path("gone")}, false},
        {"unreadable app.json", std::nullopt, false},
    };
    for (const auto& c : cases) {
        if (c.presence)
            writePresence(c.presence->first, c.presence->second);
        else
            writeRaw("app.json", "{\"pid\": \"1\"}");
        const auto running = mailbox.runningApp();
        EXPECT_EQ(running.has_value(), c.running) << c.name;
        if (running) {
            EXPECT_EQ(running->pid, sleeper.pid());
        }
    }
}

// A process of another user answers a signal probe with EPERM, which proves that it exists. The
// recorded program can't be compared then, and the presence has to be believed.
TEST_F(AgentMailboxTest, AnotherUsersInstanceCountsAsAlive) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    writePresence(ownPid, currentExecutablePath());
    // The other user must be able to walk down to app.json. Without the opened modes here and
    // below, the record itself would be unreadable and runningApp would be empty for the wrong
    // reason.
    std::filesystem::permissions(tree.root(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    for (const auto& path : {support, mailbox.directory()}) ::chmod(path.c_str(), 0755);
    ::chmod(mailbox.presenceURL().c_str(), 0644);
    // The child builds its own mailbox from the path. It also has its own pid, so the recorded one
    // is not taken for the caller's.
    const std::string directory = mailbox.directory();
    // As nobody, this root-owned test process can be signalled (EPERM) but
    // its program cannot be read: it counts as the live application.
    EXPECT_EQ(test::runAsNobody([&] { return AgentMailbox(directory).runningApp() ? 0 : 1; }), 0);
}

// An instance that quits may remove its own record but not one that another instance has written
// since. The pids are merely compared, so they needn't exist.
TEST_F(AgentMailboxTest, WithdrawPresenceOnlyOfTheGivenPid) {
    writePresence(4242, "/bin/sleep");
    mailbox.withdrawPresence(4243);
    EXPECT_TRUE(pathExistsNoFollow(mailbox.presenceURL()));
    mailbox.withdrawPresence(4242);
    EXPECT_FALSE(pathExistsNoFollow(mailbox.presenceURL()));
    // An unreadable record doesn't tell whose it is, so it is left in place.
    writeRaw("app.json", "not json");
    mailbox.withdrawPresence(4242);
    EXPECT_TRUE(pathExistsNoFollow(mailbox.presenceURL()));
}

// Settling looks a receipt up by its planID. The id is new each time, so several receipts can
// stand in one history.
CleanupRecord receiptOfPlan(const Uuid& plan) {
    CleanupRecord receipt;
    receipt.id = Uuid::random();
    receipt.planID = plan;
    receipt.completedAt = kNow;
    receipt.movedBytes = 4'000;
    receipt.movedItemCount = 2;
    return receipt;
}

// currentProposal works out the state at reading time. While the owner lives, the stored state
// stands. Once it is gone, a moving proposal becomes completed if a receipt names its plan and
// interrupted if not, and other open states become expired. A settled state stays as it is.
TEST_F(AgentMailboxTest, CurrentProposalSettlesOnlyForAGoneOwner) {
    const Uuid plan = Uuid::random();
    const auto ownStart = mailbox.processStart(ownPid);
    ASSERT_TRUE(ownStart);
    // The start must read the same each time for one process, because it is compared with the
    // stored value to tell the owner from a later process with the same pid.
    EXPECT_EQ(mailbox.processStart(ownPid), ownStart);
    EXPECT_FALSE(mailbox.processStart(0));
    const int gone = deadPid();
    enum class History { none, withPlan, unreadable };
    // ownStart + 1 plays a reused pid: the process lives, but it isn't the one recorded. Without a
    // stored start the living pid is enough, and without a stored pid app.json supplies the owner.
    // The preparing case has a matching receipt and still expires, since receipts count for moving
    // proposals.
    const struct {
        const char* name;
        State state;
        std::optional<int> ownerPID;
        std::optional<std::int64_t> ownerStart;
        std::optional<int> presencePID;
        History history;
        State seen;
    } cases[] = {
        {"owner alive, same start", State::awaitingReview, ownPid, ownStart, std::nullopt, History::none,
         State::awaitingReview},
        {"owner pid reused", State::awaitingReview, ownPid, *ownStart + 1, std::nullopt, History::none, State::expired},
        {"owner alive, no start", State::awaitingReview, ownPid, std::nullopt, std::nullopt, History::none,
         State::awaitingReview},
        {"owner gone", State::preparing, gone, std::nullopt, std::nullopt, History::withPlan, State::expired},
        {"owner from app.json", State::queued, std::nullopt, std::nullopt, ownPid, History::none, State::queued},
        {"no owner, no app.json", State::queued, std::nullopt, std::nullopt, std::nullopt, History::none,
         State::expired},
        {"moving, receipt recorded", State::moving, gone, std::nullopt, std::nullopt, History::withPlan,
         State::completed},
        {"moving, no receipts", State::moving, gone, std::nullopt, std::nullopt, History::none, State::interrupted},
        {"moving, receipts unreadable", State::moving, gone, std::nullopt, std::nullopt, History::unreadable,
         State::interrupted},
        {"settled", State::declined, gone, std::nullopt, std::nullopt, History::none, State::declined},
    };
    const std::string history = support + "/cleanup-history.json";
    for (const auto& c : cases) {
        // Presence and history are shared by the cases, so what one left must go before the next
        // is set up.
        removeFile(mailbox.presenceURL());
        removeFile(history);
        if (c.presencePID) writePresence(*c.presencePID, currentExecutablePath());
        // The matching receipt is the second of two, so looking at the first alone would not find
        // it.
        if (c.history == History::withPlan)
            HistoryStore(support).save({receiptOfPlan(Uuid::random()), receiptOfPlan(plan)});
        if (c.history == History::unreadable) tree.writeFile("support/cleanup-history.json", "[{");
        AgentProposal p = makeProposal(c.state, kNow - 3600);
        p.planID = plan;
        p.ownerPID = c.ownerPID;
        p.ownerStart = c.ownerStart;
        mailbox.save(p);
        const auto stored = readRegularFile(mailbox.proposalURL(p.id), 1 << 20);

        const auto seen = mailbox.currentProposal(p.id);
        ASSERT_TRUE(seen) << c.name;
        EXPECT_EQ(seen->state, c.seen) << c.name;
        if (c.seen == c.state) {
            EXPECT_EQ(*seen, p) << c.name;
        }
        // Never written back, and the application's receipts never touched.
        EXPECT_EQ(readRegularFile(mailbox.proposalURL(p.id), 1 << 20), stored) << c.name;
        if (c.history == History::unreadable) {
            EXPECT_EQ(readRegularFile(history, 16), "[{") << c.name;
        }
    }
    // Here id is a number, so the record can't be decoded. That reads the same as a proposal that
    // doesn't exist: no value and no exception.
    writeRaw("proposals/" + plan.string() + ".json", "{\"id\": 1}");
    EXPECT_FALSE(mailbox.currentProposal(plan));
    EXPECT_FALSE(mailbox.currentProposal(Uuid::random()));
}

// Unlike currentProposal, tidy writes what it decides: it stores settled states, deletes settled
// proposals more than 7 days old and clears old responses, temporary files and claims.
TEST_F(AgentMailboxTest, TidySettlesProposalsAndClearsLeftovers) {
    const Uuid plan = Uuid::random();
    HistoryStore(support).save({receiptOfPlan(plan)});
    struct Proposal {
        const char* name;
        AgentProposal proposal;
        std::optional<State> after;  // nothing: deleted
    };
    auto settledAgo = [](State state, double age) { return makeProposal(state, kNow - age); };
    auto moving = [&] {
        AgentProposal p = makeProposal(State::moving, kNow - 10);
        p.planID = plan;
        p.ownerPID = static_cast<int>(::getpid());  // even a live owner: the caller serves now
        return p;
    };
    // The limit is inclusive: 604,800 s is kept and 604,801 s deleted. The open proposals are ten
    // seconds old and still get settled, so for them age doesn't matter.
    std::vector<Proposal> proposals{
        {"declined 8 days ago", settledAgo(State::declined, 8 * kDay), std::nullopt},
        {"declined 6 days ago", settledAgo(State::declined, 6 * kDay), State::declined},
        {"completed exactly 7 days ago", settledAgo(State::completed, 7 * kDay), State::completed},
        {"expired 7 days and 1 s ago", settledAgo(State::expired, 7 * kDay + 1), std::nullopt},
        {"awaiting review", makeProposal(State::awaitingReview, kNow - 10), State::expired},
        {"moving with a receipt", moving(), State::completed},
        {"moving, another", moving(), State::completed},
    };
    for (const auto& p : proposals) mailbox.save(p.proposal);
    // Valid JSON without the other fields of a proposal. Even at 30 days it is kept byte for byte,
    // because its state and age can't be established from the record.
    const std::string unreadableProposal = writeRaw("proposals/bad.json", "{\"state\": \"queued\"}");
    age(unreadableProposal, 30 * kDay);
    // Responses are judged by modification time and not by content: 120 s stays, 121 s goes.
    age(writeRaw("responses/fresh.json", "{}"), 120);
    age(writeRaw("responses/stale.json", "{}"), 121);
    age(writeRaw("responses/unknown-age.json", "{}"), 3600);
    age(writeRaw("responses/.old.json.tmp-1", "{"), 3600);
    // The claim is removed as a leftover of whoever took it, while the request nobody has claimed
    // stays to be served.
    writeRaw("requests/A.claimed", "{}");
    writeRaw("requests/B.json", "{}");

    test::FaultFs faults;
    faults.fail(fault::Operation::stat, at("responses/unknown-age.json"), EIO);
    mailbox.tidy(kNow);

    for (const auto& p : proposals) {
        const auto read = StoreFiles::readOrNothing<AgentProposal>(mailbox.proposalURL(p.proposal.id));
        EXPECT_EQ(read.has_value(), p.after.has_value()) << p.name;
        if (read && p.after) {
            EXPECT_EQ(read->state, *p.after) << p.name;
        }
    }
    EXPECT_EQ(readRegularFile(unreadableProposal, 64), "{\"state\": \"queued\"}");
    EXPECT_EQ(namesIn(at("responses")), (std::vector<std::string>{"fresh.json", "unknown-age.json"}));
    EXPECT_EQ(namesIn(at("requests")), std::vector<std::string>{"B.json"});
    // Two moving proposals, one read of the receipts.
    const auto log = faults.log();
    // Both proposals are settled from a single reading of the history, so the file is not read
    // again for each one.
    EXPECT_EQ(std::count(log.begin(), log.end(), "read " + support + "/cleanup-history.json"), 1);
}

// A process that holds the lock and has started a long-lived program of its
// own, which must not inherit the lock.
struct LockHolder {
    int pid = -1;
    int programPid = -1;
};

// Forks a child that takes the lock, starts a program of its own and reports that program's pid
// through readyFile. The parent returns once the file exists, so by then the lock is held and the
// program runs.
LockHolder holdLockElsewhere(const std::string& lockPath, const std::string& readyFile) {
    LockHolder holder;
    holder.pid = test::forkWhenQuiet();
    // The child must not return into the test framework. It leaves through _exit, which skips the
    // exit handlers copied from the parent, or stays in the loop below.
    if (holder.pid == 0) {
        AgentMailboxLock lock(lockPath);
        if (!lock.acquire()) ::_exit(3);
        // A plain spawn, which keeps every descriptor not marked close-on-exec.
        char sleepPath[] = "/bin/sleep";
        char seconds[] = "60";
        char* argv[] = {sleepPath, seconds, nullptr};
        pid_t program = -1;
        if (::posix_spawn(&program, sleepPath, nullptr, nullptr, argv, environ) != 0) ::_exit(4);
        // The temporary stream closes, and so flushes, at the end of this statement. The rename
        // then shows the file complete, and the polling parent can't read half a pid.
        std::ofstream(readyFile + ".partial") << program;
        std::filesystem::rename(readyFile + ".partial", readyFile);
        // pause returns after a handled signal, hence the loop. Staying in this block also keeps
        // the lock object alive.
        for (;;) ::pause();
    }
    EXPECT_TRUE(test::eventually([&] { return pathExistsNoFollow(readyFile); }));
    std::ifstream(readyFile) >> holder.programPid;
    return holder;
}

TEST_F(AgentMailboxTest, OneInstanceHoldsTheLockAcrossProcesses) {
    const LockHolder holder = holdLockElsewhere(mailbox.lockURL(), tree.path("ready"));
    // Without a ready file the pid stays -1, and kill with -1 signals every process the caller may
    // reach. Stopping here keeps the test from getting that far.
    ASSERT_GT(holder.programPid, 0);
    AgentMailboxLock second(mailbox.lockURL());
    EXPECT_FALSE(second.acquire());
    // A refused attempt keeps no descriptor open, and the same object can try again later.
    EXPECT_EQ(second.descriptor(), -1);
    EXPECT_FALSE(second.acquire());

    ::kill(holder.pid, SIGKILL);
    ::waitpid(holder.pid, nullptr, 0);
    EXPECT_FALSE(test::hasEnded(holder.programPid));  // its program lives on without the lock
    // waitpid has confirmed the holder's end, so its descriptors are closed. Had the spawned
    // program inherited a copy, the open file would live on in it and this would still be refused.
    EXPECT_TRUE(second.acquire());
    ::kill(holder.programPid, SIGKILL);
}

TEST_F(AgentMailboxTest, LockFileThatIsNoFileIsRefusedWithoutBlocking) {
    // Within one process too, the lock belongs to the open file: a second
    // object waits until the first goes.
    auto first = std::make_unique<AgentMailboxLock>(mailbox.lockURL());
    ASSERT_TRUE(first->acquire());
    AgentMailboxLock second(mailbox.lockURL());
    EXPECT_FALSE(second.acquire());
    first.reset();
    EXPECT_TRUE(second.acquire());

    // Opening a FIFO can block until the other end is opened, so a lock that did so would hang the
    // test instead of failing it.
    tree.makeFifo("support/Agent/fifo.lock");
    tree.symlink(mailbox.lockURL(), "support/Agent/link.lock");
    for (const char* name : {"fifo.lock", "link.lock"}) {
        AgentMailboxLock lock(at(name));
        EXPECT_FALSE(lock.acquire()) << name;
    }
    test::FaultFs faults;
    // An error from open is reported as a plain refusal, not as an exception.
    faults.fail(fault::Operation::open, at("denied.lock"), EACCES);
    AgentMailboxLock denied(at("denied.lock"));
    EXPECT_FALSE(denied.acquire());
}

}  // namespace
}  // namespace dravik
