/*
 * Tests how a request travels through the mailbox folder to the application and back, and what the
 * sender is told when no answer comes. The first fixture stays in one process: play scripts the
 * application on a stepping clock, so a wait of 45 s costs no real time and the elapsed seconds
 * can be checked to a microsecond. The second starts FAKE_AGENT_APP as a real process on the real
 * clock, steered by a JSON script in its environment, and covers launching, ownership and races
 * between several writers.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "AgentTestSupport.h"
#include "Environment.h"
#include "FakeAppLauncher.h"
#include "FaultFs.h"
#include "ProcessProbe.h"
#include "TempTree.h"
#include "agent/AgentAppLink.h"
#include "agent/AgentToolError.h"
#include "cleanup/StoreFiles.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"

extern char** environ;

namespace dravik {
namespace {

using test::kNow;
using test::namesIn;
using test::makeRequest;
using Kind = AgentRequest::Kind;

class AgentAppLinkTest : public ::testing::Test {
protected:
    // The initializers below use earlier members (mailbox needs tree and clock, link needs mailbox
    // and launcher), and C++ initializes members in declaration order, so this order must stay.
    test::TempTree tree;
    test::SteppingClock clock;
    AgentMailbox mailbox{tree.path("support/Agent"), clock};
    // Shared with the link, so that a test can make launches fail and count launches and reaps
    // after the link has been built.
    std::shared_ptr<test::FakeAppLauncher> launcher = std::make_shared<test::FakeAppLauncher>();
    AgentAppLink link{mailbox, launcher};

    // What the application does, at seconds after the request was sent:
    // claim it, then answer it (negative: never).
    struct App {
        double claimAt = -1;
        double answerAt = -1;
        bool ok = true;
        std::string message = "Scan started.";
    };
    // Scripts the application for the next send by replacing the clock's step callback. Seconds
    // count from this call and not from send, so call it right before sending. Each call starts
    // with nothing claimed and nothing answered; those two flags live inside the mutable lambda.
    void play(const App& app) {
        const std::uint64_t origin = clock.continuousNanoseconds();
        clock.onStep = [this, app, origin, claimed = std::optional<AgentRequest>(), answered = false](double) mutable {
            const double t = static_cast<double>(clock.continuousNanoseconds() - origin) / 1e9;
            // A request that send has already withdrawn is no longer pending, so a late claim
            // finds nothing: with claimAt 30.05 and a time-out of 30 this loop has nothing to
            // take.
            if (!claimed && app.claimAt >= 0 && t >= app.claimAt)
                for (const auto& request : mailbox.pendingRequests(clock.now()))
                    if (mailbox.claim(request.id)) claimed = request;
            // Tested after the claim in the same step, so {0.1, 0.1} claims and answers at once.
            // An answer without a claim can't happen, whatever answerAt says.
            if (claimed && !answered && app.answerAt >= 0 && t >= app.answerAt) {
                mailbox.finish(*claimed, app.ok, app.message);
                answered = true;
            }
        };
    }

    // Sends and returns the answer's message, or the error's.
    std::string send(const AgentRequest& request, double timeout = 30) {
        // An answer with ok false is still an answer: its message comes back without the "error: "
        // prefix, which marks only what send throws. That is how the "refused" row differs from
        // the time-out rows.
        try {
            return link.send(request, timeout).message;
        } catch (const AgentToolError& error) {
            return "error: " + error.description();
        }
    }
};

// The 30 s time-out applies while nobody has claimed the request; a claim in time extends the wait
// to 45 s. So a claim at 29 with an answer at 40 succeeds at 40, and an answer due at 46 is given
// up at 45. An unclaimed request is withdrawn and leaves no file, while a claimed one stays as
// ".claimed", because the application may still be working on it.
TEST_F(AgentAppLinkTest, WaitsLongerOnceTheRequestIsClaimed) {
    // Fixed, so that a row can spell out the message that names it. The message shows the id in
    // upper case although it is parsed from lower case here.
    const Uuid id = *Uuid::parse("0d15c0de-f1a1-4e00-8000-00000000000a");
    const std::string notAnswered =
        "error: Dravik didn't answer, so nothing was done. Make sure the latest Dravik is open, then try again.";
    const struct {
        const char* name;
        Kind kind;
        App app;
        std::string result;
        double elapsed;  // seconds until send returned
        std::vector<std::string> left;  // in "requests" afterwards
    } cases[] = {
        {"answered at once", Kind::scan, {0.1, 0.1}, "Scan started.", 0.1, {}},
        {"claimed at 29, answered at 40", Kind::propose, {29, 40}, "Scan started.", 40, {}},
        {"answered at the deadline", Kind::propose, {29, 30}, "Scan started.", 30, {}},
        {"answered at 46", Kind::propose, {29, 46},
         "error: Dravik is still working on this. Check cleanup_status with proposal_id "
         "0D15C0DE-F1A1-4E00-8000-00000000000A shortly.",
         45, {id.string() + ".claimed"}},
        {"scan claimed, never answered", Kind::scan, {29, -1},
         "error: Dravik is still starting the scan. Try again in a minute.", 45, {id.string() + ".claimed"}},
        {"restore claimed, never answered", Kind::restore, {5, -1},
         "error: Dravik is still working on this. Check cleanup_receipts shortly before trying again.", 45,
         {id.string() + ".claimed"}},
        {"never claimed", Kind::propose, {}, notAnswered, 30, {}},
        {"claimed just after the time-out", Kind::propose, {30.05, 31}, notAnswered, 30, {}},
        {"refused", Kind::restore, {1, 2, false, "No cleanup receipt 42."}, "No cleanup receipt 42.", 2, {}},
    };
    for (const auto& c : cases) {
        // The rows share one request id and some leave a ".claimed" file behind, so each needs a
        // folder of its own.
        test::TempTree fresh;
        mailbox = AgentMailbox(fresh.path("Agent"), clock);
        // The scripted application works on the fixture's mailbox, so the link has to be pointed
        // at the same new folder or the two would not meet.
        link.mailbox = mailbox;
        play(c.app);
        const std::uint64_t start = clock.continuousNanoseconds();
        const AgentRequest request = makeRequest(c.kind, clock.now(), id);
        EXPECT_EQ(send(request), c.result) << c.name;
        EXPECT_NEAR(static_cast<double>(clock.continuousNanoseconds() - start) / 1e9, c.elapsed, 1e-6) << c.name;
        EXPECT_EQ(namesIn(fresh.path("Agent/requests")), c.left) << c.name;
        // A response is removed once it has been read. The answer due at 46 s isn't written at
        // all, since nothing steps the clock after send gives up at 45.
        EXPECT_TRUE(namesIn(fresh.path("Agent/responses")).empty()) << c.name;
    }
}

// The fake launcher only records its arguments, so play supplies the answers in both halves; what
// differs is whether "app.json" names a live process.
TEST_F(AgentAppLinkTest, StartsTheApplicationOnlyWhenNoneIsAlive) {
    play({0.5, 0.5});
    EXPECT_EQ(send(makeRequest(Kind::scan)), "Scan started.");
    EXPECT_EQ(launcher->launches, (std::vector<std::vector<std::string>>{{"--agent-launch"}}));

    // A live instance announced in "app.json" is used as it is; ended
    // launches are reaped before looking.
    ProcessLaunch sleep;
    // A real process gives the presence file a pid that is truly alive. Its 30 s are real seconds,
    // while the sends wait on the stepped clock.
    sleep.executable = "/bin/sleep";
    sleep.arguments = {"30"};
    ChildProcess instance = ProcessRunner::system().start(sleep, STDERR_FILENO);
    mailbox.write(AgentAppPresence{instance.pid(), "/bin/sleep", std::nullopt, kNow}, mailbox.presenceURL());
    // The first send may have reaped already, so only the increase during the second one counts.
    const int reapsBefore = launcher->reaps;
    play({0.5, 0.5});
    EXPECT_EQ(send(makeRequest(Kind::scan)), "Scan started.");
    // Still the single launch from the first send.
    EXPECT_EQ(launcher->launches.size(), 1u);
    EXPECT_GT(launcher->reaps, reapsBefore);
    ASSERT_TRUE(link.runningApp());
    EXPECT_EQ(link.runningApp()->pid, instance.pid());
}

// The request must be gone once the launch has failed: left in place, it could be claimed by an
// application opened later, after the agent was told that nothing was opened.
TEST_F(AgentAppLinkTest, ALaunchThatFailsLeavesNothingBehind) {
    launcher->failing = true;
    EXPECT_EQ(send(makeRequest(Kind::propose)),
              "error: Dravik isn't running and couldn't be opened. Open it, then try again.");
    EXPECT_TRUE(namesIn(mailbox.directory() + "/requests").empty());
    EXPECT_EQ(clock.sleeps, 0);  // no wait
}

TEST_F(AgentAppLinkTest, ARequestThatCannotBeSavedIsReported) {
    // Made before the table, because the faults are tied to the path derived from its id. The same
    // request can be sent for each row, as none of the attempts leaves a file.
    const AgentRequest request = makeRequest(Kind::scan);
    const struct {
        fault::Operation operation;
        std::string path;
        int error;
        std::string message;
    } cases[] = {
        {fault::Operation::create, mailbox.directory() + "/requests", EACCES, "Permission denied"},
        {fault::Operation::write, mailbox.requestURL(request.id), EROFS, "Read-only file system"},
        {fault::Operation::write, mailbox.requestURL(request.id), ENOSPC, "No space left on device"},
        {fault::Operation::rename, mailbox.requestURL(request.id), EDQUOT, "Disk quota exceeded"},
    };
    // Saving comes before launching and waiting, so a failed save ends send with no launch and no
    // sleep. The system's own error text is passed on inside the message.
    for (const auto& c : cases) {
        test::FaultFs faults;
        faults.fail(c.operation, c.path, c.error);
        EXPECT_EQ(send(request), "error: Dravik couldn't save the request: The operation couldn\u2019t be completed. " +
                                     c.message + ".");
        EXPECT_TRUE(namesIn(mailbox.directory() + "/requests").empty()) << c.message;
    }
    EXPECT_TRUE(launcher->launches.empty());
    EXPECT_EQ(clock.sleeps, 0);
}

// The real application's stand-in, started the way the MCP server starts
// the application.
class AgentAppLinkWithApp : public ::testing::Test {
protected:
    test::TempTree tree;
    std::string directory = tree.path("Agent");
    test::EnvironmentGuard environment{tree.root()};

    // The child gets its environment when it starts, so the script must be set before the
    // application is launched.
    void script(const Json& script) { environment.set("DRAVIK_FAKE_AGENT_APP", script.dump()); }
    // Gives -1 while no presence can be read, which matches no real pid, so it can be polled until
    // the application has announced itself.
    int appPid() {
        auto presence = StoreFiles::readOrNothing<AgentAppPresence>(directory + "/app.json");
        return presence ? presence->pid : -1;
    }
    // Waits for the process to end, because a check for a running application straight after the
    // signal could still find it alive.
    void stop(int pid) {
        ::kill(pid, SIGTERM);
        EXPECT_TRUE(test::eventually([&] { return test::hasEnded(pid); }));
    }
};

TEST_F(AgentAppLinkWithApp, OpensTheApplicationAndGetsItsAnswers) {
    script({{"mailbox", directory}, {"message", "Review opened."}, {"proposalStates", Json::array({"preparing", "awaiting_review"})},
            {"stateDelay", 0.1}, {"lifetime", 30}});
    AgentAppLink link(AgentMailbox(directory), std::make_shared<ProgramLauncher>(FAKE_AGENT_APP));
    // The application is another process on the real clock, so the request needs the current time
    // instead of the tests' fixed kNow.
    AgentRequest request = makeRequest(Kind::propose, Date::now());
    request.client = "claude-code";
    request.paths = std::vector<std::string>{"/tmp/x"};
    const AgentResponse response = link.send(request, 30);
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.message, "Review opened.");
    EXPECT_EQ(response.requestID, request.id);

    const auto running = link.runningApp();
    ASSERT_TRUE(running);
    // The announced path has its symbolic links resolved, so the expected one is made canonical
    // too.
    EXPECT_EQ(running->bundlePath, std::filesystem::canonical(FAKE_AGENT_APP).string());
    // The proposal's owner is alive by its start time, read in another process.
    EXPECT_TRUE(test::eventually([&] {
        auto proposal = link.mailbox.currentProposal(request.id);
        return proposal && proposal->state == AgentProposal::State::awaitingReview;
    }));
    ASSERT_EQ(link.mailbox.currentProposal(request.id)->ownerPID, running->pid);

    stop(running->pid);
    EXPECT_FALSE(link.runningApp());
    // The file still exists after its owner has ended, but the proposal now reads as expired
    // instead of awaiting a review that nobody can show.
    const auto gone = link.mailbox.currentProposal(request.id);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->state, AgentProposal::State::expired);
}

// Writers in several processes send with time-outs close to the moment the
// application claims; each request must end in exactly one outcome: its
// answer read once, or withdrawn before any claim.
TEST_F(AgentAppLinkWithApp, EveryRequestEndsInExactlyOneOutcome) {
    const std::string appLog = tree.path("app.log");
    script({{"mailbox", directory}, {"claimDelay", 0.25}, {"answerDelay", 0.05}, {"lifetime", 60}, {"log", appLog}});
    ProcessLaunch launch;
    launch.executable = FAKE_AGENT_APP;
    // Copies this process's environment, including the script just set, into the child's launch
    // description.
    for (char** entry = environ; *entry; ++entry) launch.environment.emplace_back(*entry);
    ChildProcess app = ProcessRunner::system().start(launch, STDERR_FILENO);
    // The writers' launcher is a fake that starts nothing, so the application must be up before
    // they begin; its start-up time would also eat into their short time-outs.
    ASSERT_TRUE(test::eventually([&] { return appPid() == app.pid(); }));

    constexpr int kWriters = 3;
    constexpr int kRequestsEach = 12;
    std::vector<int> writers;
    for (int w = 0; w < kWriters; ++w) {
        const std::string outcomes = tree.path("writer-" + std::to_string(w));
        const int pid = test::forkWhenQuiet();
        if (pid == 0) {
            // The inner block closes the link and flushes the outcome file before _exit, which
            // runs no destructors. The child must leave through _exit, or it would go on into the
            // parent's checks and clean up the parent's temporary tree.
            int code = 0;
            {
                AgentAppLink link(AgentMailbox(directory), std::make_shared<test::FakeAppLauncher>());
                std::ofstream out(outcomes);
                for (int i = 0; i < kRequestsEach; ++i) {
                    const AgentRequest request = makeRequest(Kind::scan, Date::now());
                    // With i = 0 and w = 0 this gives 0.1 s, with i = 1 and w = 2 it gives 0.4 s.
                    // Over 12 requests a writer uses each of the four values three times, two of
                    // them below the claim delay and two above.
                    const double timeout = 0.1 * ((i + w) % 4 + 1);  // 0.1 to 0.4 s around the 0.25 s claim
                    try {
                        const AgentResponse response = link.send(request, timeout);
                        out << "answered " << request.id.string() << (response.requestID == request.id ? "" : " wrong")
                            << '\n';
                    } catch (const AgentToolError& error) {
                        out << (error.message.starts_with("Dravik didn't answer") ? "withdrawn " : "failed ")
                            << request.id.string() << '\n';
                    }
                }
            }
            ::_exit(code);
        }
        writers.push_back(pid);
    }
    for (int pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // An exception other than AgentToolError would end the child by a signal, which fails this
        // check.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::map<std::string, std::set<std::string>> byOutcome;  // "answered", "withdrawn", "failed" → ids
    std::map<std::string, int> sent;
    for (int w = 0; w < kWriters; ++w) {
        std::ifstream in(tree.path("writer-" + std::to_string(w)));
        for (std::string outcome, id; in >> outcome >> id;) {
            byOutcome[outcome].insert(id);
            ++sent[id];
        }
    }
    std::map<std::string, std::set<std::string>> byApp;  // "claimed", "answered" → ids
    {
        std::ifstream in(appLog);
        for (std::string what, id; in >> what >> id;) byApp[what].insert(id);
    }
    // 3 writers with 12 requests each make 36 different ids, so none was skipped or written under
    // a shared id.
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(kWriters * kRequestsEach));
    for (const auto& [id, count] : sent) EXPECT_EQ(count, 1) << id;
    EXPECT_TRUE(byOutcome["failed"].empty());
    // Equal sets rule out both losses: a claimed request whose sender gave up, and an answer to
    // something the application did not claim.
    EXPECT_EQ(byOutcome["answered"], byApp["claimed"]);
    EXPECT_EQ(byApp["claimed"], byApp["answered"]);
    for (const auto& id : byOutcome["withdrawn"]) EXPECT_EQ(byApp["claimed"].count(id), 0u) << id;
    // Both outcomes happened, or the time-outs were not close to the claim.
    EXPECT_FALSE(byOutcome["answered"].empty());
    EXPECT_FALSE(byOutcome["withdrawn"].empty());

    app.terminate();
    const AgentMailbox mailbox(directory);
    // Looking from 121 s ahead makes whatever the run left behind old enough to be cleared. The
    // result of pendingRequests is dropped, as only the folders' state afterwards matters.
    mailbox.tidy(Date::now() + 121);
    mailbox.pendingRequests(Date::now() + 121);
    EXPECT_TRUE(namesIn(directory + "/requests").empty());
    EXPECT_TRUE(namesIn(directory + "/responses").empty());
    EXPECT_FALSE(pathExistsNoFollow(directory + "/app.json"));
}

}  // namespace
}  // namespace dravik
