/*
 * Checks how a replayed history of file-system changes becomes a set of changed folders and
 * subtrees, and how that set picks the affected branches of a scan plan. Events go through a sink
 * until the history ends, and an answer is either a complete set or nothing, so a caller can tell
 * "no changes" from "unknown". Scripted journals make most runs repeatable, while one test uses
 * the real system journal in a child process and another feeds a collector from a second thread.
 * The last tests need no journal: they take paths and plans directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "PersistenceFixtures.h"
#include "ScriptedChangeJournal.h"
#include "ThreadState.h"
#include "diskmap/DiskMapCachedBranch.h"
#include "diskmap/FSEventsChangeJournal.h"
#include "platform/linux/FanotifyChangeJournal.h"

namespace dravik {
namespace {

using Event = test::ScriptedChangeJournal::Event;
using test::planOf;

// Feeds the events through changedPaths and hands back its answer: an empty optional means the
// history gave no usable answer, an empty set means that nothing changed.
std::optional<DiskChangeSet> replayed(std::vector<Event> events, double timeout = 5) {
    test::ScriptedChangeJournal journal;
    journal.script(std::move(events));
    return FSEventsChangeJournal(journal).changedPaths(7, "/", timeout);
}

TEST(ChangeJournal, CollectsFoldersAndSubtreesUntilTheHistoryEnds) {
    // Each event tests one rule: a trailing slash is dropped, "/" stays as it is, the flagged path
    // goes to the subtrees, an event with neither path nor flag is skipped, and whatever follows
    // the end is ignored.
    const auto changes = replayed({{"/Users/a/Documents/", 0},
                                   {"/", 0},
                                   {"/Users/a/Library", ChangeJournal::kMustScanSubDirs},
                                   {std::nullopt, 0},
                                   test::ScriptedChangeJournal::done(),
                                   {"/after/the/end", 0}});
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->folders, (std::set<std::string>{"/", "/Users/a/Documents"}));
    EXPECT_EQ(changes->subtrees, (std::set<std::string>{"/Users/a/Library"}));

    const auto nothingChanged = replayed({test::ScriptedChangeJournal::done()});
    ASSERT_TRUE(nothingChanged);
    EXPECT_EQ(*nothingChanged, DiskChangeSet());
}

TEST(ChangeJournal, AnswersNothingWhenTheHistoryCannotBeTrusted) {
    for (const std::uint32_t flag : {ChangeJournal::kUserDropped, ChangeJournal::kKernelDropped,
                                     ChangeJournal::kEventIdsWrapped, ChangeJournal::kRootChanged}) {
        // The flag comes without a path, between two good events and before a proper end, and
        // still the whole answer is withheld, including "/a", which had already arrived.
        EXPECT_FALSE(replayed({{"/a", 0}, {std::nullopt, flag}, {"/b", 0}, test::ScriptedChangeJournal::done()}))
            << flag;
    }
    // No end of the history within the time-out.
    EXPECT_FALSE(replayed({{"/a", 0}}, 0.05));

    test::ScriptedChangeJournal none;
    // Without a history the answer must be empty rather than an empty set, which would read as
    // "nothing changed".
    none.setHistory(false);
    EXPECT_FALSE(FSEventsChangeJournal(none).changedPaths(7, "/", 5));
}

TEST(ChangeJournal, TheSystemRecordsAHistoryOnlyWhenAllowedTo) {
    // Whether the system lets a journal start depends on the machine and its rights, so the test
    // asks first and expects the child to agree.
    const bool allowed = FanotifyChangeJournal::start() != nullptr;
    // In a child: the system journal's reader thread lives as long as the
    // process, and later tests fork.
    const int code = test::runInChild([] {
        // The exit code carries the result out of the child: 2 for an unexpected answer, 1 for a
        // journal that has an event ID, 0 for one that has none.
        if (FSEventsChangeJournal().changedPaths(0, "/", 5)) return 2;  // no history from before the process
        return ChangeJournal::system().currentEventID() != 0 ? 1 : 0;
    });
    EXPECT_EQ(code, allowed ? 1 : 0);
}

// A history that goes on with new paths for as long as its sink takes them
// and never ends by itself; only past `m_endAfter` paths does it end, so a
// collector that waited for the end fails instead of hanging.
class EndlessJournal final : public ChangeJournal {
public:
    explicit EndlessJournal(std::size_t endAfter) : m_endAfter(endAfter) {}
    std::size_t taken() const { return m_taken; }

    std::uint64_t currentEventID() const override { return 1; }
    bool replay(std::uint64_t, const std::string&, double, const Sink& sink) const override {
        // The count goes up before the sink answers, so a refused path is counted too. A refusal
        // ends the replay but is no failure, hence true.
        for (m_taken = 0; m_taken < m_endAfter;)
            if (!sink("/f/" + std::to_string(m_taken++), 0)) return true;
        sink(std::nullopt, kHistoryDone);
        return true;
    }

private:
    std::size_t m_endAfter;
    // Mutable because replay is const; each replay starts the count again from 0.
    mutable std::size_t m_taken = 0;
};

TEST(ChangeJournal, GivesUpAtOnceBeyondTheMostPaths) {
    // The 1000 spare paths let a collector that ignores its limit run on visibly, and still come
    // to an end.
    EndlessJournal endless(FSEventsChangeJournal::kMaxPaths + 1000);
    EXPECT_FALSE(FSEventsChangeJournal(endless).changedPaths(7, "/", 3600));
    EXPECT_EQ(endless.taken(), FSEventsChangeJournal::kMaxPaths + 1) << "no path after the first one too many";

    std::vector<Event> events;
    // Fills the set to exactly the limit. With the repeated path there are kMaxPaths + 1 events
    // but only kMaxPaths different paths, and it is the different ones that count.
    for (std::size_t i = 0; i < FSEventsChangeJournal::kMaxPaths; ++i) events.push_back({"/f/" + std::to_string(i), 0});
    events.push_back({"/f/0", 0});  // a path seen before adds nothing
    events.push_back(test::ScriptedChangeJournal::done());
    const auto atTheMost = replayed(events, 3600);
    ASSERT_TRUE(atTheMost);
    EXPECT_EQ(atTheMost->folders.size(), FSEventsChangeJournal::kMaxPaths);
}

TEST(ChangeJournal, TheCollectorWaitsForTheEndFromAnotherThread) {
    FSEventsChangeJournal::Collector collector;
    // Taken here because inside the lambda it would name the journal's thread instead of the one
    // that waits.
    const pid_t caller = test::currentThreadID();
    std::thread journal([&] {
        // The history ends only once the caller sleeps, waiting for it.
        EXPECT_TRUE(test::waitUntilAsleep(caller));
        collector.receive("/x", 0);
        collector.receive(std::nullopt, ChangeJournal::kHistoryDone);
    });
    const auto changes = collector.wait(3600);
    // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable terminates the process.
    journal.join();
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->folders, std::set<std::string>{"/x"});
    FSEventsChangeJournal::Collector silent;
    EXPECT_FALSE(silent.wait(0.01));
}

TEST(AffectedBranches, MapChangesOntoTheBranchesOfAPlan) {
    // The nested Caches branch stands before Library, and the plan's order differs from the sorted
    // order of a set, so the expected lists below also show that results keep the plan's order.
    auto plan = planOf("/", {"/Users/a/Library/Caches", "/Users/a/Library", "/Users/a/Documents", "/Applications",
                             "/private"});
    const std::set<std::string> all{"/Users/a/Library/Caches", "/Users/a/Library", "/Users/a/Documents",
                                    "/Applications", "/private"};
    // Holds the plan by reference, so the root branch added further down is seen by the later
    // call.
    auto affected = [&](DiskChangeSet changes, std::set<std::string> cached) {
        std::vector<std::string> paths;
        for (const auto& b : NativeDiskUsageScanner::affectedBranches(plan, changes, cached)) paths.push_back(b.path);
        return paths;
    };
    using Paths = std::vector<std::string>;
    EXPECT_EQ(affected({}, all), Paths{});
    EXPECT_EQ(affected({}, {"/private"}), (Paths{"/Users/a/Library/Caches", "/Users/a/Library", "/Users/a/Documents",
                                                 "/Applications"}))
        << "uncached branches always";
    EXPECT_EQ(affected({{"/Users/a/Library/Caches/x"}, {}}, all), Paths{"/Users/a/Library/Caches"})
        << "the nearest branch only";
    EXPECT_EQ(affected({{"/Users/a/Library/Preferences/deep/er"}, {}}, all), Paths{"/Users/a/Library"});
    EXPECT_EQ(affected({{"/Users/a", "/"}, {}}, all), Paths{}) << "a folder above every branch marks none";
    EXPECT_EQ(affected({{"/System/Volumes/Data/Applications/X.app"}, {}}, all), Paths{"/Applications"});
    EXPECT_EQ(affected({{"/System/Volumes/Data/private"}, {}}, all), Paths{"/private"});
    // A changed subtree reaches both ways: it marks the branches inside it, here Caches, as well
    // as those that contain it.
    EXPECT_EQ(affected({{}, {"/Users/a/Library"}}, all), (Paths{"/Users/a/Library/Caches", "/Users/a/Library"}));
    EXPECT_EQ(affected({{}, {"/Users/a/Library/Caches/x/y"}}, all),
              (Paths{"/Users/a/Library/Caches", "/Users/a/Library"}))
        << "every branch that contains a changed subtree";
    // The data volume's prefix is removed for subtrees too, so this means /Users and marks the
    // three branches below it.
    EXPECT_EQ(affected({{}, {"/System/Volumes/Data/Users"}}, all),
              (Paths{"/Users/a/Library/Caches", "/Users/a/Library", "/Users/a/Documents"}));
    EXPECT_EQ(affected({{}, {"/"}}, all).size(), all.size());
    EXPECT_EQ(affected({{}, {"/Users/ab"}}, all), Paths{}) << "a name that merely begins the same";

    plan.branches.push_back(test::planned("/"));
    EXPECT_EQ(affected({{}, {"/Users/a"}}, {"/", "/Users/a/Library/Caches", "/Users/a/Library",
                                            "/Users/a/Documents", "/Applications", "/private"}),
              (Paths{"/Users/a/Library/Caches", "/Users/a/Library", "/Users/a/Documents", "/"}))
        << "a branch at the root is related to every subtree";

    // Only the startup root knows the data volume's prefix.
    EXPECT_EQ(NativeDiskUsageScanner::logical("/System/Volumes/Data", "/"), "/");
    EXPECT_EQ(NativeDiskUsageScanner::logical("/System/Volumes/Data/Users/a", "/"), "/Users/a");
    // The prefix has to end at a path separator; DataX only begins the same and stays whole.
    EXPECT_EQ(NativeDiskUsageScanner::logical("/System/Volumes/DataX", "/"), "/System/Volumes/DataX");
    EXPECT_EQ(NativeDiskUsageScanner::logical("/System/Volumes/Data/x", "/Volumes/Other"), "/System/Volumes/Data/x");
}

TEST(CachedBranches, PairThePlanWithTheNodesItHas) {
    const auto plan = planOf("/v", {"/v/1", "/v/2", "/v/3", "/v/4", "/v/5"});
    // The nodes come out of order and include /v/9, which the plan lacks. The result follows the
    // plan, drops /v/9 and leaves out branches 1, 3 and 5, which have no node.
    const auto cached =
        NativeDiskUsageScanner::cachedBranches(plan, {{"/v/4", test::folder("/v/4", 4)}, {"/v/2", test::folder("/v/2", 2)},
                                                      {"/v/9", test::folder("/v/9", 9)}});
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0], (DiskMapCachedBranch{plan.branches[1], test::folder("/v/2", 2)}));
    EXPECT_EQ(cached[1], (DiskMapCachedBranch{plan.branches[3], test::folder("/v/4", 4)}));
}

}  // namespace
}  // namespace dravik
