/*
 * Checks how the bridge turns an agent's proposal into a cleanup plan that the person reviews. A
 * test fills the fixture's model with scan results, puts a request in the mailbox, lets the bridge
 * work through it with drain and reads the stored proposal back for its state and message. The
 * cases cover which items join the plan, what is skipped and why, the wait for a fresh scan,
 * changes during the waits, the queue and the windows. Controlled clocks and a plan answer that
 * can be held back let a test stop between two steps of the bridge.
 */
#include <gtest/gtest.h>

#include <limits>

#include "AgentBridgeFixture.h"
#include "agent/AgentProposalNote.h"
#include "agent/AgentSize.h"

namespace dravik {
namespace {

using test::AgentBridgeFixture;
using test::makeRequest;
using State = AgentProposal::State;

// Records what the bridge asks of the windows.
class RecordingPresenter final : public MainWindowPresenter {
public:
    // The answer tells the bridge whether there was a window to bring forward. False makes it fall
    // back on openWindow.
    bool bringMainWindowForward() override {
        calls.push_back("forward");
        return hasMainWindow;
    }
    void activate() override { calls.push_back("activate"); }

    bool hasMainWindow = true;
    // One list for both calls, so that their order can be checked as well as their number.
    std::vector<std::string> calls;
};

// Starts from a bridge that already serves the mailbox, with the presenter and the window opener
// in place before it is attached.
class AgentProposalReviewTest : public AgentBridgeFixture {
protected:
    AgentProposalReviewTest() {
        bridge->setMainWindowPresenter(presenter);
        // Stores a string of its own for each id, since the view passed in need not outlive the
        // call.
        bridge->openWindow = [this](std::string_view id) { opened.emplace_back(id); };
        attach();
        drain();  // takes the mailbox
    }

    // Builds a scan result that can join a plan unless the test changes it. Each call gives a new
    // id and identity, so two candidates for the same path stay distinct.
    static ScanCandidate candidate(std::string path, std::int64_t size, SafetyLevel safety = SafetyLevel::safe) {
        ScanCandidate c;
        c.id = Uuid::random();
        c.path = std::move(path);
        // Takes what follows the last slash: /home/u/c/a gives a. Without a slash, npos + 1 wraps
        // to 0 and the whole path is the name.
        c.displayName = c.path.substr(c.path.find_last_of('/') + 1);
        c.size = size;
        c.safety = safety;
        // The counter is static and rises before use, so no two candidates share an identity,
        // across tests of this class too.
        c.fileSystemIdentity = FileSystemIdentity{1, static_cast<std::uint64_t>(++s_inode)};
        return c;
    }
    // Replaces the whole scan with a finished one that holds just these candidates.
    void scanHolds(std::vector<ScanCandidate> candidates) {
        ScanSnapshot scan;
        scan.id = Uuid::random();
        scan.status = ScanStatus::ready;
        scan.candidates = std::move(candidates);
        model->scan.set(std::move(scan));
    }
    AgentRequest proposeItems(std::vector<std::string> paths, std::vector<std::string> suggestions = {},
                              std::optional<std::int64_t> goal = std::nullopt) {
        // Stored in whole seconds: each request a second after the last, so they are taken in order.
        AgentRequest request = makeRequest(AgentRequest::Kind::propose, clock->now() - 60 + m_made++);
        request.paths = std::move(paths);
        // With no suggestions the field is left as makeRequest made it, so naming none differs
        // from sending an empty list.
        if (!suggestions.empty()) request.suggestions = std::move(suggestions);
        request.freeUpBytes = goal;
        request.client = "claude-code";
        request.reason = "Old caches";
        return put(request);
    }
    // Dereferences without a check, so the bridge must have stored the proposal first: call drain
    // before this. It reads through currentProposal, which also settles proposals whose owner is
    // gone.
    AgentProposal stored(const AgentRequest& request) const { return *mailbox.currentProposal(request.id); }

    // Moves both clocks at once, then lets every alarm that came due run.
    void jump(double seconds) {
        // Pending work runs first so that timers about to be set are already counted among the
        // sleepers.
        run();
        settleAlarms();
        const int before = clock->sleepers();
        clock->advance(seconds);
        // Those no longer asleep were woken by the advance. Their work may reach the executor a
        // little later, so run has to wait until at least that many tasks are queued or it could
        // miss some.
        const std::size_t woken = static_cast<std::size_t>(before - clock->sleepers());
        waitFor([&] { return executor->pendingCount() >= woken; });
        run();
        settleAlarms();
    }

    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::vector<std::string> opened;
    static inline int s_inode = 0;
    int m_made = 0;
};

// Traces one proposal with both kinds of names and a goal. Suggestions are taken first, then
// paths, and safe items fill the gap up to the goal.
TEST_F(AgentProposalReviewTest, SuggestionsThenPathsThenTheGoalsSafeItemsEachOnce) {
    const ScanCandidate suggested = candidate("/home/u/Library/Caches/a", 1'000);
    const ScanCandidate listed = candidate("/home/u/Library/Caches/b", 2'000);
    const ScanCandidate big = candidate("/home/u/Library/Caches/big", 50'000);
    scanHolds({suggested, listed, big});
    const std::string outside = tree.writeFile("Downloads/thing.iso", "iso");
    ScanCandidate measured = candidate(outside, 3'000);
    // This path is not in the scan, so the bridge has the model measure it. It needs a real file
    // on disk, whereas scanned candidates are matched by path without one.
    model->measurable[outside] = measured;

    const AgentRequest request =
        proposeItems({listed.path, outside, suggested.path, "/home/u/gone"},
                     {suggested.suggestionID(), "caches:/home/u/nothing-here", suggested.suggestionID()}, 10'000);
    drain();

    // The suggestions' candidate, then the paths' (the repeat named once),
    // and only what is still missing goes to the planner.
    ASSERT_EQ(model->plannerTargets, (std::vector<std::int64_t>{10'000 - 6'000}));
    ASSERT_EQ(model->planRequests.size(), 1u);
    EXPECT_EQ(model->planRequests[0], (std::set<Uuid>{suggested.id, listed.id, measured.id, big.id}));
    ASSERT_EQ(model->measured.size(), 1u);
    // A path outside the scan is measured under a reason made from the client's display name and
    // the agent's own words.
    EXPECT_EQ(model->measured[0], std::make_pair(outside, std::string("Suggested by Claude Code: Old caches")));

    const AgentProposal proposal = stored(request);
    // The repeated suggestion and the path of an item already taken are not listed as skipped: a
    // repeat is simply counted once.
    EXPECT_EQ(proposal.skipped,
              (std::vector<AgentProposal::Skipped>{
                  {"caches:/home/u/nothing-here",
                   "No current suggestion has this id. Call cleanup_suggestions for current ones."},
                  {"/home/u/gone", "Not found."}}));
    EXPECT_EQ(proposal.state, State::awaitingReview);
    EXPECT_EQ(proposal.message, "Waiting for the person to review 56.0 KB in Dravik.");
    EXPECT_EQ(proposal.expectedBytes, 56'000);
    EXPECT_EQ(proposal.planID, model->plan.value()->id);
    ASSERT_EQ(proposal.included.size(), 4u);
    // The suggested item comes first although its path was third in the request, because
    // suggestions are resolved before paths.
    EXPECT_EQ(proposal.included[0], (AgentProposal::Item{suggested.path, "a", 1'000, "safe", "caches"}));
    // The plan's id leads back to the request, which is how a change to the plan can later be tied
    // to its proposal.
    EXPECT_EQ(bridge->proposal(*proposal.planID)->id, request.id);
    EXPECT_EQ(bridge->current(), request.id);
    EXPECT_EQ(model->section, AppSection::clean);
    EXPECT_EQ(presenter->calls, (std::vector<std::string>{"forward", "activate"}));
}

// The planner is asked for the goal minus the named sizes, and not at all when nothing is missing.
// Items that need review are not used to fill the gap, so a goal can stay partly unmet and the
// message says so.
TEST_F(AgentProposalReviewTest, TheGoalIsFilledOnlyWhenTheNamedItemsFallShort) {
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::vector<ScanCandidate> scan;
        // Zero means that the agent gives just a goal, so the whole choice falls to the planner.
        std::size_t named;  // how many of the scan's first candidates the agent names by path
        std::optional<std::int64_t> goal;
        // Empty means that the planner must not be asked.
        std::vector<std::int64_t> plannerTargets;
        State state;
        std::string message;
    };
    // In the covered case 5,000 named against 5,000 wanted leaves nothing to fill, and the second
    // item stays out. In the short case 1,000,000 - 1,000 = 999,000 is asked for, the safe 2,000
    // are added and the 90,000 for review are not: 3,000 in all. Two sizes of the largest 64-bit
    // value must stop at that value, since a plain sum would overflow.
    const std::vector<Case> cases = {
        {"covered", {candidate("/home/u/c/a", 5'000), candidate("/home/u/c/b", 9'000)}, 1, 5'000, {},
         State::awaitingReview, "Waiting for the person to review 5.0 KB in Dravik."},
        {"short",
         {candidate("/home/u/c/a", 1'000), candidate("/home/u/c/b", 2'000),
          candidate("/home/u/c/r", 90'000, SafetyLevel::review)},
         1, 1'000'000, {999'000}, State::awaitingReview,
         "Waiting for the person to review 3.0 KB in Dravik. Safe items cover 3.0 KB of the 1.0 MB asked for; the "
         "rest needs the person's choice."},
        {"nothing safe", {candidate("/home/u/c/r", 90'000, SafetyLevel::review)}, 0, 10, {10}, State::rejected,
         "Nothing Safe to free on Computer. Name items for the person to review with suggestions or paths. "
         "Nothing was opened for review."},
        {"no goal, nothing named that can move", {candidate("/home/u/c/p", 9, SafetyLevel::protected_)}, 1,
         std::nullopt, {}, State::rejected, "Nothing in this proposal can move to Trash. Nothing was opened for review."},
        {"sizes saturate", {candidate("/home/u/c/a", huge), candidate("/home/u/c/b", huge)}, 2, huge, {},
         State::awaitingReview, "Waiting for the person to review " + agentSize(huge) + " in Dravik."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->plannerTargets.clear();
        // Closes the review of the case before. While one is open, the next proposal would be
        // queued instead of opened.
        model->plan.set(std::nullopt);
        run();
        scanHolds(c.scan);
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.named; ++i) paths.push_back(c.scan[i].path);
        const AgentRequest request = proposeItems(paths, {}, c.goal);
        drain();
        EXPECT_EQ(model->plannerTargets, c.plannerTargets);
        const AgentProposal proposal = stored(request);
        EXPECT_EQ(proposal.state, c.state);
        EXPECT_EQ(proposal.message, c.message);
        // The message shows a rounded size, so the exact total is checked too where an overflow
        // would matter.
        if (std::string(c.name) == "sizes saturate") {
            EXPECT_EQ(proposal.expectedBytes, huge);
        }
    }
}

// Each name that can't join gets its own reason, and the rest of the proposal goes on. One item is
// enough to open the review.
TEST_F(AgentProposalReviewTest, NamedItemsThatCannotJoinAreSkippedInTheirOwnWords) {
    ScanCandidate isProtected = candidate("/home/u/p", 10, SafetyLevel::protected_);
    ScanCandidate notTrash = candidate("/home/u/n", 10);
    notTrash.recovery = RecoveryMethod::none;
    ScanCandidate changed = candidate("/home/u/ch", 10);
    changed.state = CandidateState::changed;
    // The build folder's old copies stand for part of it: its own path is measured.
    const std::string buildFolder = tree.makeDir("dev/app/target");
    // This candidate covers a selection inside the folder, not the folder itself. When the agent
    // names the folder, the scan's entry must not be used, so the folder is measured and gives
    // another candidate with its own id.
    ScanCandidate copies = candidate(buildFolder, 10);
    copies.category = ScanCategory::developer;
    copies.selection = CandidateSelection{};
    ScanCandidate wholeFolder = candidate(buildFolder, 700);
    model->measurable[buildFolder] = wholeFolder;
    scanHolds({isProtected, notTrash, changed, copies});

    // The file exists but the model has no measurement for it, which tells this refusal apart from
    // a path that isn't there.
    const std::string refused = tree.writeFile("refused", "x");
    const std::string dangling = tree.symlink(tree.path("nowhere"), "dangling");
    // The link points at itself, so resolving it ends in an error rather than a file.
    const std::string loop = tree.symlink(tree.path("loop"), "loop");
    // A name of 5,000 characters is beyond what file systems accept, so the lookup fails. That has
    // to end as not found and not stop the request.
    const std::string overLong = "/home/u/" + std::string(5'000, 'x');

    const AgentRequest request = proposeItems(
        {isProtected.path, notTrash.path, changed.path, tree.path("gone"), dangling, loop, overLong, refused,
         buildFolder},
        {isProtected.suggestionID()});
    drain();

    const AgentProposal proposal = stored(request);
    // Suggestions come first, then paths in the order the agent gave them. The protected item
    // appears twice because it was named in two ways, and each name gets its answer.
    const std::vector<AgentProposal::Skipped> expected = {
        {isProtected.suggestionID(), "Protected: Dravik keeps this out of cleanup."},
        {isProtected.path, "Protected: Dravik keeps this out of cleanup."},
        {notTrash.path, "This can't be moved to Trash."},
        {changed.path, "It changed since the scan, is locked or can't be read. Scan again later."},
        {tree.path("gone"), "Not found."},
        {dangling, "Not found."},
        {loop, "Not found."},
        {overLong, "Not found."},
        {refused, "Dravik can't move this: it's protected, part of the system, in the Trash or outside your files."},
    };
    EXPECT_EQ(proposal.skipped, expected);
    ASSERT_EQ(model->planRequests.size(), 1u);
    // Just the folder measured afresh is in the plan, not the candidate from the scan with the
    // same path.
    EXPECT_EQ(model->planRequests[0], std::set<Uuid>{wholeFolder.id});
    EXPECT_EQ(proposal.state, State::awaitingReview);
}

// Results that are too old make the bridge scan before it plans. It waits up to 900 s of
// continuous time and fails the proposal after that, whatever the wall clock does meanwhile.
TEST_F(AgentProposalReviewTest, StaleResultsAreScannedFirstWithinNineHundredSecondsOfContinuousTime) {
    struct Case {
        const char* name;
        double scanEndsAfter;  // seconds; never when below 0
        double wallStep;       // the wall clock is set back by this much as the wait starts
        State state;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the scan ends in time", 899, 0, State::awaitingReview, "Waiting for the person to review 1.0 KB in Dravik."},
        {"still scanning at the bound", -1, 0, State::failed, "Dravik couldn't finish a scan of Computer."},
        {"the wall clock goes back", -1, 3'600, State::failed, "Dravik couldn't finish a scan of Computer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->plan.set(std::nullopt);
        model->scans.clear();
        run();
        const ScanCandidate item = candidate("/home/u/Library/Caches/a", 1'000);
        scanHolds({item});
        model->needsRefresh = true;  // the results are a day and a second old
        const AgentRequest request = proposeItems({item.path});
        drain();
        EXPECT_EQ(stored(request).state, State::scanning);
        EXPECT_EQ(stored(request).message, "Dravik is scanning Computer before it opens the review.");
        ASSERT_EQ(model->scans.size(), 1u);
        // The scan runs on the agent's behalf while the person may be using the window, so it must
        // keep their selection and leave them on their page.
        EXPECT_TRUE(model->scans[0].manual && model->scans[0].preservingSelection && model->scans[0].stayOnCurrentPage);
        // Set back an hour, the wall clock would make a deadline based on it fall about an hour
        // late. The case still has to fail at the same bound.
        if (c.wallStep > 0) clock->setNow(clock->now() - c.wallStep);

        if (c.scanEndsAfter >= 0) {
            // 898.9 s in, the proposal is still waiting. The scan then ends, and the next look, at
            // most 0.25 s later at 899.15 s, is inside the bound.
            jump(c.scanEndsAfter - 0.1);
            EXPECT_EQ(stored(request).state, State::scanning);
            model->needsRefresh = false;
            model->scanning.set(false);
            jump(0.25);
        } else {
            // 899.9 s is still inside the bound and 900.15 s is past it, so the two looks enclose
            // the limit.
            jump(899.9);
            EXPECT_EQ(stored(request).state, State::scanning);
            jump(0.25);
        }
        EXPECT_EQ(stored(request).state, c.state);
        EXPECT_EQ(stored(request).message, c.message);
        // In the failing cases the scan never ended. It is ended here so that the next case
        // doesn't start in the middle of one.
        model->scanning.set(false);
        model->needsRefresh = false;
    }
}

// The bridge gives up control while it scans and while the plan is built. Conditions tested before
// such a wait may no longer hold after it, so they are tested again before a review opens.
TEST_F(AgentProposalReviewTest, WhatChangedDuringTheWaitsIsTestedAgain) {
    const ScanCandidate item = candidate("/home/u/Library/Caches/a", 1'000);
    struct Case {
        const char* name;
        // Each case sets one of the two functions, and the one that is set decides which wait the
        // proposal is held in.
        std::function<void()> whileScanning;  // runs during the scan wait; the scan then ends
        std::function<void()> whilePlanning;  // runs between the plan's building and its answer
        State state;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"another volume, no error",
         [&] { model->selected.set(model->volumes->at(1)); }, {}, State::failed,
         "Dravik couldn't finish a scan of Computer."},
        {"another volume, with the model's error",
         [&] {
             model->selected.set(model->volumes->at(1));
             model->error.set("The mounted volume identity changed before Dravik could verify it. No action was started.");
         },
         {}, State::failed, "The mounted volume identity changed before Dravik could verify it. No action was started."},
        {"agents turned off", [&] { mailbox.setAgentsAllowed(false); }, {}, State::failed,
         "Agent access was turned off in Dravik, so the review didn't open. Nothing was moved."},
        {"a cleanup started", [&] { model->activity.set(CleanupActivity::restoring); }, {}, State::failed,
         "Dravik became busy before the review could open. Nothing was moved."},
        {"closed before the bridge looked", {}, [&] { model->plan.set(std::nullopt); }, State::declined,
         "The person closed the review. Nothing was moved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scanHolds({item});
        // Stale results send the proposal into the scan wait, and holdPlans below stops it between
        // the plan and its answer.
        model->needsRefresh = c.whileScanning != nullptr;
        model->holdPlans = c.whilePlanning != nullptr;
        const AgentRequest request = proposeItems({item.path});
        drain();
        if (c.whileScanning) {
            // The change is made before the scan ends, so the bridge finds both when it looks
            // again.
            c.whileScanning();
            model->needsRefresh = false;
            model->scanning.set(false);
            jump(0.25);
        } else {
            ASSERT_TRUE(model->heldPlan);
            model->heldPlan();  // the plan is under review, its answer on the way
            // The person closes the plan before the bridge has handled its answer. That is the
            // person's decision, so the result is declined and not failed.
            c.whilePlanning();
            run();
        }
        EXPECT_EQ(stored(request).state, c.state);
        EXPECT_EQ(stored(request).message, c.message);
        // Whatever the reason, the proposal must let go of its place and its plan, or later
        // proposals would wait behind it.
        EXPECT_FALSE(bridge->current());
        EXPECT_TRUE(bridge->proposalByPlan()->empty());

        // The cases share one model and mailbox. Volume, activity, plan, access and error go back
        // to normal, or one case's change would decide the next.
        model->selected.set(model->volumes->front());
        model->activity.set(CleanupActivity::idle);
        model->plan.set(std::nullopt);
        mailbox.setAgentsAllowed(true);
        model->error.set(std::nullopt);
        run();
    }
}

TEST_F(AgentProposalReviewTest, TheModelsRefusalToBuildThePlanIsTheFailure) {
    const ScanCandidate item = candidate("/home/u/Library/Caches/a", 1'000);
    scanHolds({item});
    // The model's own sentence must reach the agent unchanged as the failure message.
    model->planRefusal = "Refresh the scan before reviewing a plan.";
    const AgentRequest request = proposeItems({item.path});
    drain();
    EXPECT_EQ(stored(request).state, State::failed);
    EXPECT_EQ(stored(request).message, "Refresh the scan before reviewing a plan.");
}

TEST_F(AgentProposalReviewTest, WhileThePlanIsBuiltTheBridgeStillAnswers) {
    const ScanCandidate item = candidate("/home/u/Library/Caches/a", 1'000);
    scanHolds({item});
    // Holds back the plan's answer, so the proposal stays in preparation while another request
    // arrives.
    model->holdPlans = true;
    const AgentRequest proposal = proposeItems({item.path});
    drain();
    ASSERT_TRUE(model->heldPlan);
    AgentRequest scan = put(makeRequest(AgentRequest::Kind::scan, clock->now()));
    drain();
    // The scan request is answered although the plan is still outstanding: the bridge must not
    // block on it, and the proposal keeps its state and its place.
    const auto answer = response(scan);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->message, "Scanning Computer.");
    EXPECT_EQ(stored(proposal).state, State::preparing);
    EXPECT_EQ(bridge->current(), proposal.id);
}

TEST_F(AgentProposalReviewTest, AfterEveryOutcomeButAReviewTheNextQueuedProposalOpens) {
    const ScanCandidate first = candidate("/home/u/Library/Caches/a", 1'000);
    const ScanCandidate second = candidate("/home/u/Library/Caches/b", 2'000);
    scanHolds({first, second});
    // This name hides the fixture's list of opened windows within the test.
    const AgentRequest opened = proposeItems({first.path});
    drain();
    ASSERT_EQ(stored(opened).state, State::awaitingReview);
    // Nothing in this proposal can be found, but it isn't examined while a review is open. It is
    // queued like the one after it and rejected when its turn comes.
    const AgentRequest rejected = proposeItems({"/home/u/gone"});
    const AgentRequest next = proposeItems({second.path});
    drain();
    EXPECT_EQ(stored(rejected).state, State::queued);
    EXPECT_EQ(stored(rejected).waitingBehind, "Claude Code's review (\u201cOld caches\u201d)");

    // Closing one review sets off a chain within a single run: the first proposal is declined, the
    // second gets its turn and is rejected, and the third opens. Had the rejection not moved the
    // queue on, the third would still be waiting.
    model->plan.set(std::nullopt);  // the person closes the first review
    run();
    EXPECT_EQ(stored(opened).state, State::declined);
    EXPECT_EQ(stored(rejected).state, State::rejected);
    EXPECT_EQ(stored(rejected).message, "Nothing in this proposal can move to Trash. Nothing was opened for review.");
    // A proposal that has left the queue must not keep reporting a position in it.
    EXPECT_FALSE(stored(rejected).queuePosition);
    EXPECT_EQ(stored(next).state, State::awaitingReview);
    EXPECT_EQ(bridge->current(), next.id);
}

// The application is busy here with work that no agent proposed, so the wait is described in
// general words instead of with a client and its reason.
TEST_F(AgentProposalReviewTest, QueuedProposalsSayWhatTheyWaitFor) {
    struct Case {
        const char* name;
        std::function<void()> busy;
        std::string ahead;
    };
    const std::vector<Case> cases = {
        {"a review", [&] { model->plan.set(test::planWithID()); }, "a cleanup review the person has open"},
        {"a cleanup", [&] { model->activity.set(CleanupActivity::executing); }, "a cleanup that is moving items now"},
        {"Maintain Mode", [&] { model->maintainWorking.set(true); }, "a cleanup that is moving items now"},
        {"other work", [&] { model->activity.set(CleanupActivity::restoring); }, "Dravik finishing another task"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.busy();
        run();
        const AgentRequest request = proposeItems({"/home/u/a"});
        drain();
        EXPECT_EQ(stored(request).waitingBehind, c.ahead);
        // Lifts each kind of work, whichever one the case set, so that the next case starts from
        // an idle model.
        model->plan.set(std::nullopt);
        model->activity.set(CleanupActivity::idle);
        model->maintainWorking.set(false);
        run();
    }
}

TEST_F(AgentProposalReviewTest, ShowMainWindowBringsAWindowForwardOrOpensOne) {
    struct Case {
        const char* name;
        bool hasMainWindow;
        bool captured;
        std::vector<std::string> opened;
    };
    // The case without an opener has to come last, because openWindow is cleared for it and not
    // set again.
    for (const Case& c : {Case{"a main window exists", true, true, {}},
                          Case{"closed, opener captured", false, true, {"main"}},
                          Case{"closed, nothing captured", false, false, {}}}) {
        SCOPED_TRACE(c.name);
        presenter->calls.clear();
        opened.clear();
        presenter->hasMainWindow = c.hasMainWindow;
        // Without an opener the bridge can't create a window. It must cope with the empty function
        // and still activate the application.
        if (!c.captured) bridge->openWindow = nullptr;
        bridge->showMainWindow();
        EXPECT_EQ(opened, c.opened);
        // The application is activated in every case.
        EXPECT_EQ(presenter->calls, (std::vector<std::string>{"forward", "activate"}));
    }
}

// Known client ids are shown under a display name, while a missing and an empty id both fall back
// to the same general one. An empty reason gives no detail at all, so that no blank line is shown.
TEST(AgentProposalNote, NamesTheAgentAndGivesItsReasonWhenThereIsOne) {
    struct Case {
        std::optional<std::string> client;
        std::string reason;
        std::string title;
        std::optional<std::string> detail;
    };
    for (const Case& c : {Case{"claude-code", "Free room for the build", "Suggested by Claude Code", "Free room for the build"},
                          Case{"codex-cli", "", "Suggested by Codex", std::nullopt},
                          Case{std::nullopt, "Old caches", "Suggested by An AI agent", "Old caches"},
                          Case{"", "Old caches", "Suggested by An AI agent", "Old caches"}}) {
        AgentProposal proposal = test::makeProposal(State::awaitingReview);
        proposal.client = c.client;
        proposal.reason = c.reason;
        // The icon and the identifier are the same in each case; title and detail are what depend
        // on the proposal.
        EXPECT_EQ(agentProposalNote(proposal),
                  (ReviewReasonNote{"sparkle", c.title, c.detail, "dravik.cleanup.agentProposal"}));
    }
}

}  // namespace
}  // namespace dravik
