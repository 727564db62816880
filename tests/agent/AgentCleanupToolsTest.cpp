/*
 * Calls the cleanup tools through JSON-RPC and checks three things: the structured reply, the
 * requests that reach the mailbox, and how much clock time the call used. Server and application
 * share one thread: when the server sleeps on the stepping clock, the fixture's hook answers
 * waiting requests and then runs the test's step, so a reply can only arrive while the server
 * waits. Tests steer this by changing the answer, the request hook and the step between calls.
 * Files saved under the temporary support folder stand for what the application would have stored.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "FakeAppLauncher.h"
#include "TempTree.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentSavedFiles.h"
#include "cleanup/HistoryStore.h"
#include "cleanup/SnapshotStore.h"
#include "core/json/JsonCoding.h"
#include "platform/Paths.h"

namespace dravik {
namespace {

using test::namesIn;
using State = AgentProposal::State;

// The server over a mailbox whose application is played in this process:
// at every sleep of the server it takes waiting requests, records them and
// answers them, and runs the test's own step.
class AgentCleanupToolsTest : public ::testing::Test {
protected:
    AgentCleanupToolsTest() {
        // The handshake comes before any tool call because the client name given here is what
        // later requests carry; the first test expects "claude-code" in the request it receives.
        server.handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                       {"params", {{"clientInfo", {{"name", "claude-code"}}}}}});
        // The hook ignores its argument and counts from the start of the current call, so a step
        // that acts at t >= 2 means two seconds into that call, however long earlier calls took.
        // Requests are handled before the step, so a step can already use what onRequest stored in
        // the same tick.
        clock.onStep = [this](double) {
            const double t = clock.elapsed() - m_start;
            if (answering)
                for (const auto& request : mailbox.pendingRequests(clock.now()))
                    if (mailbox.claim(request.id)) {
                        sent.push_back(request);
                        // Runs before the request is finished, so a proposal saved here is already
                        // in the mailbox when the server learns of the answer.
                        if (onRequest) onRequest(request);
                        mailbox.finish(request, ok, message);
                    }
            if (step) step(t);
        };
    }

    // The tool's structured result, or "error: " and its text.
    Json call(const std::string& name, const Json& arguments) {
        m_start = clock.elapsed();
        const Json reply = server.handle({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
                                          {"params", {{"name", name}, {"arguments", arguments}}}})
                               .value();
        const Json& result = reply.at("result");
        // An error comes back as a plain JSON string and a success as an object, so one EXPECT_EQ
        // can tell them apart without a separate flag.
        if (result.at("isError").get<bool>()) return "error: " + result["structuredContent"]["error"].get<std::string>();
        return result["structuredContent"];
    }
    // Clock time used by the latest call; the next call resets the start, so it has to be read
    // before then.
    double took() const { return clock.elapsed() - m_start; }

    // The proposal takes over the request's id, which is how the server finds the proposal that
    // belongs to the request it sent.
    AgentProposal proposalFor(const AgentRequest& request, State state) {
        AgentProposal proposal = test::makeProposal(state, clock.now());
        proposal.id = request.id;
        proposal.ownerPID = 1;  // a live owner: the proposal is read as stored
        return proposal;
    }

    // The order of these members matters: they are initialised from top to bottom, and the
    // mailbox, the source and the server take the tree, the clock and the launcher as arguments.
    test::TempTree tree;
    test::SteppingClock clock;
    AgentMailbox mailbox{tree.path("support/Agent"), clock};
    std::shared_ptr<test::FakeAppLauncher> launcher = std::make_shared<test::FakeAppLauncher>();
    AgentDataSource source = test::fixedSource(tree.path("support"), clock);
    AgentMCPServer server{source, AgentAppLink(mailbox, launcher), clock};

    bool answering = true;
    // Both values are read when a request is finished, so a change applies from the next answer
    // on. With ok false, the message becomes the text of the tool's error.
    bool ok = true;
    std::string message = "Review opened.";
    std::function<void(const AgentRequest&)> onRequest;
    std::function<void(double)> step;
    // Grows over the whole test unless it is cleared, so the expected sizes count the requests of
    // earlier calls too.
    std::vector<AgentRequest> sent;

private:
    double m_start = 0;
};

TEST_F(AgentCleanupToolsTest, ProposeSendsNormalisedPathsAndAnswersAtOnceWithoutAProposalFile) {
    const std::string home = Paths::home();
    // Five spellings shrink to three paths: "/a/./b" and "/a/b/" are both /a/b, "~/x" and the
    // spelled-out home path are the same file, and "//c//d/.." is /c. The first appearance decides
    // the order, and the repeated suggestion is likewise sent once.
    const Json result = call("propose_cleanup", {{"paths", {"/a/./b", "~/x", home + "/x", "//c//d/..", "/a/b/"}},
                                                 {"suggestions", {"old-build-copies:/t", "old-build-copies:/t"}},
                                                 {"reason", "\n  Free room for the build \t\n"},
                                                 {"free_up_gb", 10},
                                                 {"free_space_now", true}});
    ASSERT_EQ(sent.size(), 1u);
    const AgentRequest& request = sent[0];
    EXPECT_EQ(request.kind, AgentRequest::Kind::propose);
    EXPECT_EQ(request.paths, (std::vector<std::string>{"/a/b", home + "/x", "/c"}));
    EXPECT_EQ(request.suggestions, (std::vector<std::string>{"old-build-copies:/t"}));
    EXPECT_EQ(request.reason, "Free room for the build");
    // Gigabytes are decimal here: 10 becomes 10 x 1,000,000,000 bytes, not 10 x 2^30.
    EXPECT_EQ(request.freeUpBytes, 10'000'000'000);
    EXPECT_EQ(request.freeSpaceNow, true);
    EXPECT_EQ(request.client, "claude-code");
    // No proposal was saved for this request, so there is no stored state to report: the reply
    // says "preparing" and passes on the application's own message.
    EXPECT_EQ(result, (Json{{"proposal_id", request.id.string()}, {"state", "preparing"}, {"message", "Review opened."}}));
    EXPECT_LT(took(), 1);

    // A goal alone is enough; nothing else is sent then.
    sent.clear();
    call("propose_cleanup", {{"free_up_gb", 10}, {"reason", "abc"}});
    ASSERT_EQ(sent.size(), 1u);
    // Arguments that weren't given stay absent in the request, which differs from an empty list or
    // false.
    EXPECT_EQ(sent[0].paths, std::nullopt);
    EXPECT_EQ(sent[0].suggestions, std::nullopt);
    EXPECT_EQ(sent[0].freeSpaceNow, std::nullopt);
}

TEST_F(AgentCleanupToolsTest, ProposeRefusesBeforeSendingAnything) {
    // 150 paths and 51 ids are each under the limit but make 201 together, one over 200. The
    // entries are identical, so the count is taken before duplicates are merged.
    std::vector<std::string> manyPaths(150, "relative/path");  // counted before any is looked at
    std::vector<std::string> manyIds(51, "old-build-copies:/t");
    const std::string notAbsolute = "error: Every path must be an absolute path. Patterns are only for measure_paths.";
    std::string emoji300;
    // Each round adds two code points in eight bytes, so the text has 600 code points and 2400
    // bytes but 300 characters as a reader counts them. A limit on bytes or code points would
    // refuse it.
    for (int i = 0; i < 300; ++i) emoji300 += "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";  // thumbs up, skin tone: one character
    // "abc" is the shortest reason allowed, so it never causes the error itself. "  ab  " has six
    // characters but two after trimming, and 251 is one above the highest goal. An empty list of
    // paths counts as none given, and the explicit length 4 keeps the zero byte inside "/a\0b".
    const struct {
        Json arguments;
        std::string error;
    } cases[] = {
        {{{"reason", "abc"}}, "error: Give suggestions (ids from cleanup_suggestions), paths, free_up_gb, or a mix."},
        {{{"paths", Json::array()}, {"reason", "abc"}},
         "error: Give suggestions (ids from cleanup_suggestions), paths, free_up_gb, or a mix."},
        {{{"paths", manyPaths}, {"suggestions", manyIds}, {"reason", "abc"}},
         "error: Propose at most 200 paths and suggestions together. For a build folder's old copies, propose its "
         "old-build-copies suggestion instead of listing files."},
        {{{"paths", {"/ok", "relative"}}, {"reason", "abc"}}, notAbsolute},
        {{{"paths", {"*.log"}}, {"reason", "abc"}}, notAbsolute},
        {{{"paths", {std::string("/a\0b", 4)}}, {"reason", "abc"}}, notAbsolute},
        {{{"paths", {"~no-such-account-here/x"}}, {"reason", "abc"}}, notAbsolute},
        {{{"suggestions", {"caches"}}, {"reason", "abc"}},
         "error: caches isn't a suggestion id. Ids look like old-build-copies:/path/to/target; take them from "
         "cleanup_suggestions."},
        {{{"suggestions", {"x:relative"}}, {"reason", "abc"}},
         "error: x:relative isn't a suggestion id. Ids look like old-build-copies:/path/to/target; take them from "
         "cleanup_suggestions."},
        {{{"free_up_gb", 251}, {"reason", "abc"}}, "error: free_up_gb must be a whole number from 1 to 250."},
        {{{"free_up_gb", 1}, {"reason", "  ab  "}}, "error: reason must be 3 to 300 characters."},
        {{{"free_up_gb", 1}, {"reason", std::string(301, 'a')}}, "error: reason must be 3 to 300 characters."},
        {{{"free_up_gb", 1}}, "error: reason must be a non-empty string."},
        {{{"free_up_gb", 1}, {"reason", "abc"}, {"free_space_now", "yes"}},
         "error: free_space_now must be true or false."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("propose_cleanup", c.arguments), c.error) << c.arguments.dump();
        // The folder would show a request that is still waiting, while the list checked after the
        // loop would show one the fixture had already taken.
        EXPECT_TRUE(namesIn(tree.path("support/Agent/requests")).empty());
    }
    EXPECT_TRUE(sent.empty());

    // 300 characters of two code points each pass; so do 300 letters within line breaks.
    call("propose_cleanup", {{"free_up_gb", 1}, {"reason", emoji300}});
    call("propose_cleanup", {{"free_up_gb", 1}, {"reason", "\n\n" + std::string(300, 'a') + "\r\n"}});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].reason, std::string(300, 'a'));
}

TEST_F(AgentCleanupToolsTest, ProposeFollowsAPreparingProposalForFifteenSeconds) {
    ok = true;
    // The saved proposal never leaves the preparing state, so the call runs to its deadline and
    // then reports that state instead of failing.
    onRequest = [this](const AgentRequest& request) { mailbox.save(proposalFor(request, State::preparing)); };
    Json result = call("propose_cleanup", {{"free_up_gb", 5}, {"reason", "abc"}});
    EXPECT_EQ(result["state"], "preparing");
    EXPECT_NEAR(took(), 15.1, 0.26);

    // It answers as soon as the review opens.
    std::optional<AgentRequest> last;
    onRequest = [&](const AgentRequest& request) {
        last = request;
        // Scanning is also a state the server keeps waiting through; the wait ends when the step
        // below stores awaitingReview under the same id.
        mailbox.save(proposalFor(request, State::scanning));
    };
    step = [&](double t) {
        if (last && t >= 2) {
            AgentProposal proposal = proposalFor(*last, State::awaitingReview);
            mailbox.save(proposal);
            // Clearing the request makes the change happen once, at the first tick from two
            // seconds on.
            last.reset();
        }
    };
    result = call("propose_cleanup", {{"free_up_gb", 5}, {"reason", "abc"}});
    EXPECT_EQ(result["state"], "awaiting_review");
    EXPECT_NEAR(took(), 2.1, 0.26);

    // A refusal is the tool's error.
    ok = false;
    message = "Another disk is being cleaned.";
    // Without the hooks no proposal is stored, so the error text can only come from the refused
    // request.
    onRequest = nullptr;
    step = nullptr;
    EXPECT_EQ(call("propose_cleanup", {{"free_up_gb", 5}, {"reason", "abc"}}),
              "error: Another disk is being cleaned.");
}

TEST_F(AgentCleanupToolsTest, StatusWaitsForTheNextChangeOrItsDeadline) {
    // This request is never put in the mailbox; it just supplies the id and the other fields of a
    // proposal that is saved directly.
    AgentRequest request = test::makeRequest(AgentRequest::Kind::propose, clock.now());
    AgentProposal queued = proposalFor(request, State::queued);
    mailbox.save(queued);
    std::string lower = request.id.string();
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold. The lower-case id shows that ids are matched without regard to case.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

    Json result = call("cleanup_status", {{"proposal_id", lower}});
    EXPECT_EQ(result["state"], "queued");
    // Without wait_seconds the stored state is returned at once, with no sleep at all.
    EXPECT_EQ(clock.sleeps, 0);

    result = call("cleanup_status", {{"proposal_id", lower}, {"wait_seconds", 120}});
    EXPECT_EQ(result["state"], "queued");
    EXPECT_NEAR(took(), 120, 0.51);

    step = [&](double t) {
        if (t >= 3 && t < 3.4) {
            AgentProposal moved = queued;
            // Only the place in the queue changes while the state stays queued, and that alone
            // must end the wait: the call returns near 3 s instead of at its 20 s deadline.
            moved.queuePosition = 1;
            mailbox.save(moved);
        }
    };
    result = call("cleanup_status", {{"proposal_id", lower}, {"wait_seconds", 20.0}});
    EXPECT_NEAR(took(), 3, 0.51);
    EXPECT_EQ(result["proposal_id"], request.id.string());
}

TEST_F(AgentCleanupToolsTest, RestoreIsRefusedForADeletedCleanupAndSentForAnUnknownOne) {
    CleanupRecord gone;
    gone.id = Uuid::random();
    gone.permanentlyRemovedItemCount = 2;
    gone.permanentlyRemovedBytes = 5000;
    // Saved in the support folder that the server's data source reads, so the refusal is decided
    // from the stored history without asking the application.
    HistoryStore(tree.path("support")).save({gone});

    // Deleted for good comes first, whatever the path.
    for (const Json& arguments :
         {Json{{"receipt_id", gone.id.string()}}, Json{{"receipt_id", gone.id.string()}, {"path", "/home/u/a"}},
          Json{{"receipt_id", gone.id.string()}, {"path", "../../etc/passwd"}}})
        EXPECT_EQ(call("restore_cleanup", arguments),
                  "error: The person deleted this cleanup's items for good, so they can't be restored.");
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(namesIn(tree.path("support/Agent/requests")).empty());

    message = "Restored 3 items.";
    // An id the history doesn't hold is no reason to refuse: the request goes out and the
    // application's message becomes the result. The path is normalised on the way, from "/a/../b"
    // to "/b".
    const Uuid unknown = Uuid::random();
    EXPECT_EQ(call("restore_cleanup", {{"receipt_id", unknown.string()}, {"path", "/a/../b"}}),
              (Json{{"result", "Restored 3 items."}}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, AgentRequest::Kind::restore);
    EXPECT_EQ(sent[0].receiptID, unknown);
    EXPECT_EQ(sent[0].itemPath, "/b");
    // None of these can be made absolute: two are relative, and the third names the home of an
    // account that doesn't exist. The error quotes the path as it was given.
    for (const char* path : {"../../etc/passwd", "item", "~no-such-account-here"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(call("restore_cleanup", {{"receipt_id", unknown.string()}, {"path", path}}),
                  std::string("error: restore_cleanup needs the absolute path of one of the cleanup's items, and ") +
                      path + " isn't one.");
    }
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(AgentCleanupToolsTest, RefreshWaitsUpToTwentyFiveSecondsForANewerScan) {
    ScanSnapshot old;
    old.completedAt = clock.now() - 3600;
    SnapshotStore scans(tree.path("support"));
    // Stored under the volume id that the scan request is expected to name, so this is the old
    // result the server compares against.
    scans.save(old, "startup-id");

    // The scan never finishes in time: the old results, after 25 s.
    EXPECT_EQ(call("cleanup_suggestions", {{"refresh", true}})["refresh"],
              "Dravik is still scanning; these are the previous results. Call again in a minute.");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, AgentRequest::Kind::scan);
    EXPECT_EQ(sent[0].volumeID, "startup-id");
    EXPECT_NEAR(took(), 25.1, 0.51);

    // It finishes at 4 s: answered then.
    bool finished = false;
    step = [&](double t) {
        if (t >= 4 && !finished) {
            ScanSnapshot fresh = old;
            fresh.id = Uuid::random();
            fresh.completedAt = clock.now();
            scans.save(fresh, "startup-id");
            // The flag limits this to one save; otherwise every later tick would store another
            // scan with another id.
            finished = true;
        }
    };
    EXPECT_EQ(call("cleanup_suggestions", {{"refresh", true}})["refresh"], "Fresh scan finished.");
    EXPECT_NEAR(took(), 4, 0.51);

    // It finishes during the last wait, after the last look: the reply lists
    // the new scan, so it says it is fresh.
    std::optional<Date> lastMinute;
    step = [&](double t) {
        if (t >= 25 && !lastMinute) {
            ScanSnapshot fresh = old;
            fresh.id = Uuid::random();
            // One reading of the clock serves as the scan's date and as the value expected in the
            // reply, and setting it also stops a second save.
            fresh.completedAt = *(lastMinute = clock.now());
            scans.save(fresh, "startup-id");
        }
    };
    const Json reply = call("cleanup_suggestions", {{"refresh", true}});
    ASSERT_TRUE(lastMinute);
    EXPECT_EQ(reply["scanned_at"], AgentSavedFiles::dateTime(*lastMinute));
    EXPECT_EQ(reply["refresh"], "Fresh scan finished.");
    EXPECT_FALSE(reply.contains("stale"));

    // A new scan saved within the same second as the one before (saved dates
    // keep whole seconds) is still the new one.
    const auto sameSecond = scans.load("startup-id", false);
    ASSERT_TRUE(sameSecond);
    step = [&](double t) {
        if (t >= 1) {
            ScanSnapshot again = *sameSecond;
            // Only the id differs from the scan loaded above; the date is equal, so a check for a
            // later date would wait out the full 25 seconds.
            again.id = Uuid::random();
            scans.save(again, "startup-id");
        }
    };
    EXPECT_EQ(call("cleanup_suggestions", {{"refresh", true}})["refresh"], "Fresh scan finished.");
    EXPECT_NEAR(took(), 1, 0.51);
}

}  // namespace
}  // namespace dravik
