/*
 * Drives the bridge by hand over a real mailbox folder with a fake model, a manual clock and a
 * manual main thread. Requests are put as files, drain claims them and runs the queued jobs, and
 * the tests then read the answers, the stored proposals and the published state. The first tests
 * cover attaching, the lock between instances and a mailbox that can't be written. The later
 * groups follow one proposal through its review and several through the queue. Jobs and alarms
 * move only when a test runs or advances them, so the order of those calls is part of each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "MissingTool.h"
#include "AgentBridgeFixture.h"
#include "OutsidePrograms.h"
#include "platform/FaultInjection.h"

namespace dravik {
namespace {

using test::AgentBridgeFixture;
using test::makeRequest;
using test::namesIn;
using State = AgentProposal::State;

using AgentBridgeTest = AgentBridgeFixture;

constexpr const char* kNothingToMove = "Nothing in this proposal can move to Trash. Nothing was opened for review.";

// Attaching twice must not add a second watch, poll or error observer; a doubled observer would
// count the one error below as 2.
TEST_F(AgentBridgeTest, ASecondAttachAddsNothing) {
    attach();
    const std::size_t alarms = bridge->pendingAlarmCount();
    EXPECT_EQ(alarms, 2u);  // the poll and the first drain
    bridge->attach(std::shared_ptr<AgentBridgePort>(model));
    run();
    EXPECT_EQ(bridge->pendingAlarmCount(), alarms);
    EXPECT_EQ(watchesStarted, 1);
    model->error.set("Disk gone.");
    EXPECT_EQ(bridge->errorCount(), 1);  // one observer, counted once
}

TEST_F(AgentBridgeTest, BeforeAttachingNoRequestIsClaimed) {
    const AgentRequest request = put(makeRequest(AgentRequest::Kind::scan, clock->now()));
    drain();
    // A claim would have changed the name's ending from ".json" to ".claimed", so the unchanged
    // name shows that the request was left alone.
    EXPECT_EQ(namesIn(tree.path("Agent/requests")), std::vector<std::string>{request.id.string() + ".json"});
    EXPECT_FALSE(std::filesystem::exists(mailbox.presenceURL()));
}

// Only the holder of the lock may claim requests or announce itself. While another process has it,
// the bridge keeps polling, and the waiting request is answered at the first poll after the lock
// is free.
TEST_F(AgentBridgeTest, ServesOnceTheOtherInstanceLetsGoOfTheLock) {
    std::filesystem::create_directories(mailbox.directory());
    const pid_t holder = test::holdLockElsewhere(mailbox.lockURL(), tree.path("ready"));
    if (holder < 0) DRAVIK_SKIP_MISSING_TOOL() << "flock(1) is not installed";
    const AgentRequest request = put(makeRequest(AgentRequest::Kind::scan, clock->now()));

    attach();
    advance(AgentBridge::kPollInterval);  // the first drain and one poll
    EXPECT_FALSE(bridge->isServing());
    EXPECT_EQ(namesIn(tree.path("Agent/requests")), std::vector<std::string>{request.id.string() + ".json"});
    EXPECT_FALSE(std::filesystem::exists(mailbox.presenceURL()));

    test::killGroup(holder);
    // The group's last member lets go of the lock a moment after the kill.
    waitFor([&] {
        // The probe lives only for this call, so it gives the lock back before the bridge's next
        // poll tries to take it.
        AgentMailboxLock probe(mailbox.lockURL());
        return probe.acquire();
    });
    advance(AgentBridge::kPollInterval);
    ASSERT_TRUE(bridge->isServing());
    std::ifstream file(mailbox.presenceURL());
    const auto presence = nlohmann::json::parse(file);
    EXPECT_EQ(presence.at("pid"), ProcessTable::system().currentProcessID());
    EXPECT_EQ(presence.at("bundlePath"), "/opt/dravik/bin/dravik");
    EXPECT_EQ(presence.at("version"), "1.2.3");
    const auto answer = response(request);
    ASSERT_TRUE(answer);
    // The fake model starts with its first volume selected, which is named Computer.
    EXPECT_EQ(answer->message, "Scanning Computer.");
}

TEST_F(AgentBridgeTest, TheWatchWakesADrainAndWithdrawingNamesOnlyThisProcess) {
    attach();
    const AgentRequest request = put(makeRequest(AgentRequest::Kind::scan, clock->now()));
    // Calling an empty function would throw, so the test stops here if attaching started no watch.
    ASSERT_TRUE(wake);
    wake();
    // The wake only queues the drain; the work happens once the main thread runs.
    run();
    EXPECT_TRUE(response(request));
    EXPECT_TRUE(std::filesystem::exists(mailbox.presenceURL()));
    bridge->withdrawPresence();
    EXPECT_FALSE(std::filesystem::exists(mailbox.presenceURL()));
}

// A refusal still claims and answers the request, so the agent hears at once and doesn't wait for
// its time-out. No proposal is stored or kept in memory.
TEST_F(AgentBridgeTest, WithAgentsOffEveryClaimedRequestIsRefused) {
    attach();
    mailbox.setAgentsAllowed(false);
    const AgentRequest request = propose({"/home/u/Library/Caches"});
    drain();
    const auto answer = response(request);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->message, AgentBridge::kAccessOff);
    EXPECT_TRUE(namesIn(tree.path("Agent/proposals")).empty());
    EXPECT_TRUE(bridge->proposals().empty());
    EXPECT_TRUE(namesIn(tree.path("Agent/requests")).empty());
}

TEST_F(AgentBridgeTest, AModelGoneBeforeTheHandlerRunsLeavesTheRequestUnanswered) {
    attach();
    const AgentRequest request = put(makeRequest(AgentRequest::Kind::scan, clock->now()));
    bridge->drain();  // claimed; the handler waits for its turn
    // Drops the last owner of the model: the bridge doesn't keep it alive. The request has been
    // claimed by then, so its file stays as ".claimed" and no answer is written.
    model.reset();
    run();
    EXPECT_FALSE(response(request));
    EXPECT_EQ(namesIn(tree.path("Agent/requests")), std::vector<std::string>{request.id.string() + ".claimed"});
}

// Makes chosen kinds of change fail under one folder while reading goes on,
// as on a read-only or full file system (CI runs as root, so chmod would
// not stop the writes).
class RefusingFolder final : public fault::Injector {
public:
    // The added slash limits the match to paths inside the folder: for "/t/Agent" it takes
    // "/t/Agent/app.json" but neither "/t/Agent" itself nor "/t/AgentB/app.json". The object
    // installs itself for the whole process and its end installs none, so two of them must not
    // overlap.
    RefusingFolder(std::string folder, std::set<fault::Operation> refused, int error)
        : m_folder(std::move(folder) + "/"), m_refused(std::move(refused)), m_error(error) {
        fault::install(this);
    }
    ~RefusingFolder() override { fault::install(nullptr); }
    // A nonzero result is the errno the operation fails with; 0 lets it go ahead.
    int before(fault::Operation operation, const std::string& path) override {
        return path.starts_with(m_folder) && m_refused.contains(operation) ? m_error : 0;
    }

private:
    std::string m_folder;
    std::set<fault::Operation> m_refused;
    int m_error;
};

struct UnwritableMailbox {
    const char* name;
    std::set<fault::Operation> refused;
    int error;
    bool claimed;  // the requests left their place (the agent then times out)
};

// GoogleTest finds this by name and prints the row's name in place of its raw bytes.
void PrintTo(const UnwritableMailbox& row, std::ostream* out) { *out << row.name; }

class AgentBridgeUnwritableMailboxTest : public AgentBridgeFixture,
                                         public ::testing::WithParamInterface<UnwritableMailbox> {};

// A claim needs only a rename. "ReadOnly" refuses it, so both requests stay where they were;
// "Full" allows renames and removals, so the requests are claimed and leave the folder, though no
// answer, proposal or presence can be written.
TEST_P(AgentBridgeUnwritableMailboxTest, LosesNothingAndAnswersNothing) {
    // The folder and both requests must be written before the faults are installed, which would
    // refuse them as well.
    std::filesystem::create_directories(mailbox.directory() + "/requests");
    const AgentRequest scan = put(makeRequest(AgentRequest::Kind::scan, clock->now()));
    const AgentRequest proposal = propose({"/home/u/Library/Caches"});
    {
        RefusingFolder refusing(mailbox.directory(), GetParam().refused, GetParam().error);
        attach();
        drain();
        advance(AgentBridge::kPollInterval);
    }
    EXPECT_FALSE(response(scan));
    EXPECT_FALSE(response(proposal));
    EXPECT_FALSE(std::filesystem::exists(mailbox.presenceURL()));
    EXPECT_TRUE(namesIn(tree.path("Agent/proposals")).empty());
    // A scan may have started only where the request could be claimed; otherwise the same request
    // would start it again at a later drain.
    EXPECT_TRUE(model->scans.empty() || GetParam().claimed);
    std::vector<std::string> left = namesIn(tree.path("Agent/requests"));
    std::vector<std::string> expected;
    if (!GetParam().claimed) expected = {proposal.id.string() + ".json", scan.id.string() + ".json"};
    // The ids are random, so either request's name may sort first.
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

using Op = fault::Operation;
// The row's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, AgentBridgeUnwritableMailboxTest,
    ::testing::Values(UnwritableMailbox{"ReadOnly", {Op::write, Op::create, Op::rename, Op::remove, Op::link}, EROFS,
                                        false},
                      UnwritableMailbox{"Full", {Op::write, Op::create}, ENOSPC, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Following a review --------------------------------------------------------------

class AgentReviewTest : public AgentBridgeFixture {
protected:
    // The plan is published and its jobs are run before the proposal is put under review, so the
    // bridge has already seen the plan open. Closing it later is then the only change the tests
    // set off.
    AgentReviewTest() {
        attach();
        proposal.id = Uuid::random();
        proposal.client = "claude-code";
        proposal.reason = "Old caches";
        model->plan.set(test::planWithID(planID));
        run();
        AgentBridgeTesting::putUnderReview(*bridge, proposal, planID);
    }

    // Publishes only that no plan is open any more. What the bridge makes of it depends on what
    // was set before: an executing cleanup means approval, a newer error means failure, and
    // neither means the person declined.
    void closeReview() {
        model->plan.set(std::nullopt);
        run();
    }
    // The plan's id ties the receipt to the proposal. Each call makes a new receipt id, so keep
    // the record if the id is compared later.
    CleanupRecord receipt() const {
        CleanupRecord record;
        record.id = Uuid::random();
        record.planID = planID;
        record.movedBytes = 1'500'000;
        record.movedItemCount = 2;
        return record;
    }
    // Read back from the mailbox, so the tests see what an agent would see and not the bridge's
    // memory.
    AgentProposal stored() const {
        const auto found = mailbox.currentProposal(proposal.id);
        EXPECT_TRUE(found);
        return found.value_or(AgentProposal{});
    }

    Uuid planID = Uuid::random();
    AgentProposal proposal;
};

TEST_F(AgentReviewTest, ApprovalMovesThenTheReceiptCompletes) {
    // Must come before the review closes; with an idle cleanup the same closing would count as
    // declined.
    model->activity.set(CleanupActivity::executing);
    closeReview();
    EXPECT_EQ(stored().state, State::moving);
    EXPECT_EQ(stored().message, "The person approved it. Moving items to Trash.");
    EXPECT_FALSE(bridge->current());
    // The review is no longer current, but the link from plan to proposal has to outlive it, since
    // the receipt names only the plan. It is dropped on completion.
    EXPECT_TRUE(bridge->proposal(planID));

    model->receipts.set({receipt()});
    run();
    EXPECT_EQ(stored().state, State::completed);
    EXPECT_EQ(stored().movedItemCount, 2);
    EXPECT_FALSE(bridge->proposal(planID));
    EXPECT_TRUE(bridge->proposalByPlan()->empty());
}

TEST_F(AgentReviewTest, ClosingWithoutApprovalDeclines) {
    closeReview();
    EXPECT_EQ(stored().state, State::declined);
    EXPECT_EQ(stored().message, "The person closed the review. Nothing was moved.");
    EXPECT_FALSE(bridge->proposal(planID));
    EXPECT_FALSE(bridge->current());
}

// Failure is judged by the number of errors, not by their text. The first error makes the count 1,
// which putUnderReview records as the starting point; the second makes it 2, so the closed review
// has failed although the message is the same.
TEST_F(AgentReviewTest, AnErrorAfterTheReviewOpenedFailsItEvenTheSameTextAgain) {
    // The text was already shown before the review opened; publishing it
    // again is a new failure.
    model->error.set("Reconnect Travel before cleaning it.");
    AgentBridgeTesting::putUnderReview(*bridge, proposal, planID);  // the count starts again
    model->error.set("Reconnect Travel before cleaning it.");
    closeReview();
    EXPECT_EQ(stored().state, State::failed);
    EXPECT_EQ(stored().message, "Reconnect Travel before cleaning it.");
}

TEST_F(AgentReviewTest, AnErrorBeforeTheReviewOpenedDoesNotCount) {
    model->error.set(std::nullopt);  // an absent value is no publication
    closeReview();
    EXPECT_EQ(stored().state, State::declined);
}

// Completion doesn't depend on the closing being seen first: the plan is still open here, and the
// proposal skips the moving state.
TEST_F(AgentReviewTest, AReceiptWhileTheReviewIsOpenCompletes) {
    model->receipts.set({receipt()});
    run();
    EXPECT_EQ(stored().state, State::completed);
    EXPECT_FALSE(bridge->proposal(planID));
}

TEST_F(AgentReviewTest, AReceiptAlreadyInHistoryCompletesTwoSecondsAfterIdle) {
    model->activity.set(CleanupActivity::executing);
    closeReview();
    const CleanupRecord record = receipt();
    // Adds the receipt without notifying observers, so only a fresh look at the history can find
    // it.
    model->landQuietly(record);
    ASSERT_EQ(stored().state, State::moving);
    model->activity.set(CleanupActivity::idle);
    // Lets the bridge react to the idle state and arm its alarm before time moves, so the two
    // seconds count from here.
    run();
    // Seven steps of 0.25 s end just short of the reread; the eighth reaches 2 s and completes the
    // proposal.
    advance(1.75);
    EXPECT_EQ(stored().state, State::moving);
    advance(0.25);
    EXPECT_EQ(stored().state, State::completed);
    EXPECT_EQ(stored().receiptID, record.id);
}

// A missing receipt proves neither success nor failure, so the reread leaves the state as it is.
// The link to the plan stays too, and a receipt that comes later can still find its proposal.
TEST_F(AgentReviewTest, AMovingProposalWithoutReceiptStaysMoving) {
    model->activity.set(CleanupActivity::executing);
    closeReview();
    model->activity.set(CleanupActivity::idle);
    run();
    advance(AgentBridge::kHistoryRereadDelay);
    EXPECT_EQ(stored().state, State::moving);
    EXPECT_TRUE(bridge->proposal(planID));
}

// --- The queue -------------------------------------------------------------------------

class AgentQueueTest : public AgentBridgeFixture {
protected:
    // Maintenance work keeps the bridge busy, so proposals drained in these tests are queued and
    // not opened. The lock is taken first by a drain of its own.
    AgentQueueTest() {
        attach();
        drain();  // takes the mailbox
        model->maintainWorking.set(true);
    }
};

TEST_F(AgentQueueTest, QueuedProposalsAreNumberedAndRewrittenWhenAPlanOpens) {
    std::vector<AgentRequest> requests;
    // Each proposal is dated one second after the last, which gives the queue a definite order.
    for (int i = 0; i < 3; ++i) requests.push_back(propose({"/home/u/Library/Caches"}));
    drain();

    const char* moving = "a cleanup that is moving items now";
    const std::vector<std::string> messages = {
        std::string("Queued behind ") + moving +
            ". It opens by itself when that review closes; nothing moves until the person approves it.",
        std::string("Queued behind ") + moving +
            " and 1 earlier proposal. It opens by itself when those close; nothing moves until the person approves it.",
        std::string("Queued behind ") + moving +
            " and 2 earlier proposals. It opens by itself when those close; nothing moves until the person approves "
            "it.",
    };
    // The position counts from 1 and the message counts the proposals ahead: the third has
    // position 3 and "2 earlier proposals", the second has the singular form, and the first
    // mentions none. The stored proposal and the answer carry the same text.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const AgentProposal queued = *mailbox.currentProposal(requests[i].id);
        EXPECT_EQ(queued.state, State::queued);
        EXPECT_EQ(queued.queuePosition, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(queued.waitingBehind, moving);
        EXPECT_EQ(queued.message, messages[i]);
        const auto answer = response(requests[i]);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->ok);
        EXPECT_EQ(answer->message, messages[i]);
    }
    EXPECT_EQ(bridge->waiting()->size(), 3u);

    // Opening a plan changes what the whole queue waits for, so the stored files and the published
    // list must both be rewritten, without any new request.
    model->plan.set(test::planWithID());
    run();
    for (const AgentRequest& request : requests)
        EXPECT_EQ(mailbox.currentProposal(request.id)->waitingBehind, "a cleanup review the person has open");
    EXPECT_EQ(bridge->waiting()->front().waitingBehind, "a cleanup review the person has open");
}

TEST_F(AgentQueueTest, TheLimitIsFiveWaitingPerClientAndOtherClientsStillQueue) {
    struct Case {
        std::optional<std::string> client;
        const char* refusal;
    };
    // The limit goes by client, and requests without a client name count together as one. A known
    // client is shown by its display name in the refusal.
    for (const Case& c : {Case{"claude-code", "Claude Code"}, Case{std::nullopt, "An AI agent"}}) {
        SCOPED_TRACE(c.refusal);
        for (int i = 0; i < 5; ++i) propose({"/home/u/a"}, c.client);
        drain();
        const AgentRequest sixth = propose({"/home/u/a"}, c.client);
        drain();
        const auto answer = response(sixth);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->message, std::string(c.refusal) +
                                       " already has 5 reviews waiting in Dravik. Follow them with cleanup_status "
                                       "before proposing more.");
        // A refused proposal leaves no record, so it can't be followed or take a place in the
        // queue.
        EXPECT_FALSE(mailbox.currentProposal(sixth.id));
    }
    const AgentRequest other = propose({"/home/u/a"}, "codex");
    drain();
    EXPECT_TRUE(response(other)->ok);
    // Five for each of the two full clients and one for the third make 11; the two refused ones
    // don't count.
    EXPECT_EQ(bridge->queue().size(), 11u);
}

TEST_F(AgentQueueTest, WhenTheBridgeIsFreeTheQueueOpensInTurn) {
    const AgentRequest first = propose({"/home/u/a"});
    drain();
    // A proposal is tied to the volume selected when it arrives. Travel is selected only while the
    // second one is queued, so that its volume no longer matches when its turn comes.
    model->selected.set(model->volumes->at(1));  // Travel, where the second one lies
    const AgentRequest second = propose({"/media/u/ext/a"}, "codex");
    drain();
    model->selected.set(model->volumes->at(0));
    EXPECT_EQ(bridge->queue().size(), 2u);
    // Ends the only thing the queue waited for. One drain is enough for both, because each
    // proposal that ends without a review lets the next one start.
    model->maintainWorking.set(false);
    drain();
    // Each one's turn comes in order; the first finds nothing at its path,
    // the second fails on its volume, tested again.
    EXPECT_EQ(mailbox.currentProposal(first.id)->state, State::rejected);
    EXPECT_EQ(mailbox.currentProposal(first.id)->message, kNothingToMove);
    EXPECT_EQ(mailbox.currentProposal(first.id)->volumeName, "Computer");
    EXPECT_EQ(mailbox.currentProposal(second.id)->state, State::failed);
    EXPECT_EQ(mailbox.currentProposal(second.id)->message,
              "Dravik is showing Computer. Ask the person to switch to Travel there, then propose again. Nothing "
              "was moved.");
    // The place in the queue is cleared from the stored proposal once its turn has come.
    EXPECT_FALSE(mailbox.currentProposal(first.id)->queuePosition);
    EXPECT_TRUE(bridge->queue().empty());
    EXPECT_FALSE(bridge->current());
    EXPECT_TRUE(bridge->waiting()->empty());
}

}  // namespace
}  // namespace dravik
