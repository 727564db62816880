/*
 * Tests a change journal that answers which folders changed since a given event id. Each test body
 * runs in a child process on a file system of its own, takes an id, changes the disk and replays
 * from that id into a list of events. Findings travel back through a report file and an exit code,
 * which the parent turns into failures or a skip. The order of ids and changes matters throughout:
 * an id divides the changes made before it from those a replay must show.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildReport.h"
#include "FaultFs.h"
#include "MountNamespace.h"
#include "TempTree.h"
#include "platform/linux/FanotifyChangeJournal.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;
using Event = ChangeJournal::ReplayedEvent;

// Returned by the child when no journal could be started. The parent turns it into a skip, so it
// must differ from the codes a test body returns.
constexpr int kJournalRefused = 78;

// What one replay delivered: whether it was accepted, and its events in the order they came. An
// event without a path is a notice whose meaning lies in its flags.
struct Replay {
    bool started = false;
    std::vector<Event> events;

    // A set, because a replay's order and repeats don't matter when asking which folders changed.
    std::set<std::string> folders() const {
        std::set<std::string> out;
        for (const auto& e : events)
            if (e.path) out.insert(*e.path);
        return out;
    }
    // The flags of the events without a path.
    std::vector<std::uint32_t> notices() const {
        // A vector, so order and repeats stay visible: a second end mark, or one out of place,
        // fails the comparison.
        std::vector<std::uint32_t> out;
        for (const auto& e : events)
            if (!e.path) out.push_back(e.flags);
        return out;
    }
};

// Text for failure messages: each event as path and flags joined by a colon, with a dash where
// there is no path.
std::string describe(const Replay& r) {
    std::string text;
    for (const auto& e : r.events) text += (e.path ? *e.path : std::string("-")) + ":" + std::to_string(e.flags) + " ";
    return text;
}

// Takes every event until the end of the history.
Replay replayOf(const ChangeJournal& journal, std::uint64_t since, const std::string& root) {
    Replay r;
    std::mutex mutex;
    // The sink answers false at the end mark, which stops the replay. The 10 is a time-out in
    // seconds, a bound for a replay that never ends.
    r.started = journal.replay(since, root, 10, [&](const std::optional<std::string>& path, std::uint32_t flags) {
        std::lock_guard guard(mutex);
        r.events.push_back({path, flags});
        return (flags & ChangeJournal::kHistoryDone) == 0;
    });
    return r;
}

enum class OwnFileSystem { tmpfs, loopExt4 };

// Runs `body` in a child on a file system of its own at tree/fs (a tmpfs, or
// ext4 on a loop device as a disk would be), where nothing but the test
// changes anything, with a journal it started; skips when the namespace,
// the loop device or the journal is refused.
void onOwnFileSystem(const test::TempTree& tree,
                     const std::function<int(test::ChildReport&, FanotifyChangeJournal&)>& body,
                     std::size_t maxPendingBytes = FanotifyChangeJournal::kMaxPendingBytes,
                     OwnFileSystem kind = OwnFileSystem::tmpfs) {
    // The mount point must exist before the child mounts over it. The report lies beside it, so
    // writing a finding is not itself a change on the watched file system.
    tree.makeDir("fs");
    test::ChildReport report(tree.path("report"));
    const auto inChild = [&] {
        auto journal = FanotifyChangeJournal::start(maxPendingBytes);
        if (!journal) return kJournalRefused;
        return body(report, *journal);
    };
    int code = 0;
    if (kind == OwnFileSystem::tmpfs) {
        code = test::runOnOwnTmpfs(tree.path("fs"), inChild);
    } else {
        // A skip returns from this function only, not from the test that called it, so callers
        // leave nothing to do after the call.
        if (const auto why = test::LoopExt4::reason()) GTEST_SKIP() << *why;
        const test::LoopExt4 disk(tree.path("ext4.img"));
        code = disk.run(tree.path("fs"), inChild);
    }
    // Both refusal codes are handled before the result is judged, otherwise a machine without the
    // needed rights would fail instead of skip.
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "no mount namespace, or the mount was refused";
    if (code == kJournalRefused) GTEST_SKIP() << "fanotify refused (needs CAP_SYS_ADMIN)";
    // Failures recorded in the child don't reach this process's test framework by themselves, so
    // they are read from the report and added here.
    report.addFailures();
    EXPECT_EQ(code, 0);
}

class FanotifyOnEachFileSystem : public ::testing::TestWithParam<OwnFileSystem> {};

// Goes through one journal's life in order: watching, replaying plain changes, refusing ids and
// folders it can't answer for, and noticing that the root was replaced. Later steps reuse the ids
// taken earlier, so moving a step changes what the others should see.
TEST_P(FanotifyOnEachFileSystem, ReplaysTheFoldersChangedSinceAnIdThenEnds) {
    test::TempTree tree;
    onOwnFileSystem(tree, [&](test::ChildReport& report, FanotifyChangeJournal& journal) {
        const std::string root = tree.makeDir("fs/root");
        tree.makeDir("fs/root/a/sub");
        tree.makeDir("fs/root/c");
        tree.writeFile("fs/root/a/moved", "m");
        tree.writeFile("fs/root/b/old", "o");
        const std::string link = tree.symlink(root, "fs/link");
        // Kept for the refusal table below: a replay from this id would have to cover a time when
        // the root was not yet watched.
        const std::uint64_t beforeWatching = journal.currentEventID();
        journal.watch(root);
        const std::uint64_t first = journal.currentEventID();
        report.check(first > beforeWatching, "watching takes an id of its own");

        // Three changes in two folders: a new file in a, a removal in b, and a move that touches
        // both. Folder c and the root itself stay unchanged and must not appear.
        tree.writeFile("fs/root/a/new", "n");
        fs::remove(root + "/b/old");
        fs::rename(root + "/a/moved", root + "/b/moved");
        const std::uint64_t second = journal.currentEventID();
        report.check(second > first, "ids rise with the events");

        const std::vector<Event> done{{std::nullopt, ChangeJournal::kHistoryDone}};
        auto r = replayOf(journal, first, root);
        report.check(r.started, "a replay since the first id starts");
        report.check(r.folders() == std::set<std::string>{root + "/a", root + "/b"}, "the two changed folders only");
        report.check(r.notices() == std::vector<std::uint32_t>{ChangeJournal::kHistoryDone} &&
                         !r.events.back().path,
                     "one end, last");
        // The same folder reached through a link: events must be spelled below the path the caller
        // gave, not below the folder it resolves to.
        r = replayOf(journal, first, link);
        report.check(r.folders() == std::set<std::string>{link + "/a", link + "/b"}, "paths below a linked root");
        r = replayOf(journal, second, root);
        report.check(r.started && r.events == done, "nothing since the second id");

        // Ids this journal cannot answer for.
        auto later = FanotifyChangeJournal::start();
        // This journal watches the same root but began after `first` was taken, so it can't know
        // what happened since that id.
        later->watch(root);
        const std::string other = tree.makeDir("fs/other");
        const std::string denied = tree.makeDir("fs/denied");
        {
            // The fault lives only for this one call to watch. The folder is readable again when
            // the replay is tried, and the replay must still be refused because the watch failed.
            test::FaultFs faults;
            faults.failSubtree(denied, EACCES);
            journal.watch(denied);
        }
        struct Refused {
            const char* why;
            const ChangeJournal& journal;
            std::uint64_t since;
            std::string root;
        };
        const Refused refused[] = {
            {"no id yet", journal, 0, root},
            {"an id from before the root was watched", journal, beforeWatching, root},
            {"an id from an earlier journal", *later, first, root},
            {"an id never given", journal, second + 1'000'000, root},
            {"a folder never watched", journal, second, other},
            {"a folder that could not be watched", journal, second, denied},
        };
        // A refusal shows in the return value of replay, so the sink's answer plays no part.
        for (const auto& c : refused)
            report.check(!c.journal.replay(c.since, c.root, 10, [](auto&, auto) { return true; }), c.why);

        // The root replaced by another folder.
        fs::rename(root, tree.path("fs/root.old"));
        tree.makeDir("fs/root/a");
        r = replayOf(journal, second, root);
        report.check(r.started && r.notices() == std::vector<std::uint32_t>{ChangeJournal::kRootChanged,
                                                                              ChangeJournal::kHistoryDone},
                     "a replaced root is reported, not " + describe(r));
        // Taken after the replay that noticed the new root, so a replay from here has nothing to
        // tell except the end.
        const std::uint64_t third = journal.currentEventID();
        report.check(replayOf(journal, third, root).events == done, "the new root has a history from then on");
        return report.finish();
    }, FanotifyChangeJournal::kMaxPendingBytes, GetParam());
}

INSTANTIATE_TEST_SUITE_P(OwnFileSystems, FanotifyOnEachFileSystem,
                         ::testing::Values(OwnFileSystem::tmpfs, OwnFileSystem::loopExt4),
                         [](const auto& info) { return info.param == OwnFileSystem::tmpfs ? "tmpfs" : "loopExt4"; });

TEST(FanotifyChangeJournal, AReplayStopsWhenTheSinkHasEnoughOrTimeRunsOut) {
    test::TempTree tree;
    onOwnFileSystem(tree, [&](test::ChildReport& report, FanotifyChangeJournal& journal) {
        const std::string root = tree.makeDir("fs/root");
        journal.watch(root);
        const std::uint64_t since = journal.currentEventID();
        // Each file goes into a folder of its own, so there are more events than either replay
        // below takes.
        for (int i = 0; i < 6; ++i) tree.writeFile("fs/root/f" + std::to_string(i) + "/x", "x");

        int taken = 0;
        // The first call makes the counter 1 and answers true, the second makes it 2 and answers
        // false. A third call would leave 3 and fail the check.
        report.check(journal.replay(since, root, 10, [&](auto&, auto) { return ++taken < 2; }) && taken == 2,
                     "no event after the sink answered false");

        // Each event outlasts the whole time-out: the sleep is the time
        // that must pass, not a wait for another thread.
        std::vector<std::uint32_t> flags;
        std::atomic<bool> sinkRunning{false};
        // The time-out is 0.1 seconds and one call of the sink takes 0.3, so the limit passes
        // while the first event is being handled.
        journal.replay(since, root, 0.1, [&](auto&, std::uint32_t f) {
            sinkRunning = true;
            flags.push_back(f);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sinkRunning = false;
            return true;
        });
        // The sink uses locals of this scope, so replay must not return while a call is still
        // running.
        report.check(!sinkRunning, "returned only after the running sink");
        report.check(!flags.empty() && flags.size() <= 2, "the time-out cut the replay short");
        report.check(flags.back() != ChangeJournal::kHistoryDone, "no end after the time-out");
        return report.finish();
    });
}

// Checks that many changes in one folder cost the journal one entry, and that paths are worked out
// at replay time. A folder is therefore named where it stands when asked about, even if it or a
// parent moved after the change.
TEST(FanotifyChangeJournal, ABusyFolderTakesOnePlaceAndNoPathUntilAsked) {
    test::TempTree tree;
    onOwnFileSystem(
        tree,
        [&](test::ChildReport& report, FanotifyChangeJournal& journal) {
            const std::string root = tree.makeDir("fs/root");
            tree.makeDir("fs/root/busy");
            tree.makeDir("fs/root/quiet");
            journal.watch(root);
            const std::uint64_t since = journal.currentEventID();
            // The names f0 to f1999 alone come to 20 + 270 + 3600 + 5000 = 8890 characters, so a
            // journal that kept every name would exceed the 4096 bytes allowed below.
            for (int i = 0; i < 2000; ++i) {
                const std::string file = root + "/busy/f" + std::to_string(i);
                tree.writeFile("fs/root/busy/f" + std::to_string(i), "x");
                fs::remove(file);
            }
            tree.writeFile("fs/root/quiet/one", "1");
            const auto pending = journal.pending();
            // The kernel names a file it cannot place in a folder by the
            // file itself: an odd one may stand beside the two folders.
            report.check(pending.folders >= 2 && pending.folders <= 4,
                         "the two folders noted, not " + std::to_string(pending.folders) + " places");
            report.check(pending.bytes > 0 && pending.bytes < 4096, "a few hundred bytes, not " + std::to_string(pending.bytes));
            const auto r = replayOf(journal, since, root);
            report.check(r.folders() == std::set<std::string>{root + "/busy", root + "/quiet"},
                         "the two folders, by path, not " + describe(r));

            // A folder moved since its change is named where it is now.
            const std::uint64_t beforeMove = journal.currentEventID();
            tree.writeFile("fs/root/quiet/two", "2");
            fs::rename(root + "/quiet", root + "/busy/quiet");
            // The write changed quiet; the rename then changed the folder it left, the root, and
            // the folder it entered, busy. All three are expected, with quiet under its new path
            // only.
            report.check(replayOf(journal, beforeMove, root).folders() ==
                             std::set<std::string>{root, root + "/busy", root + "/busy/quiet"},
                         "the moved folder at its new path, and both parents");

            // Paths found by one replay serve the next only while no folder
            // above them moved: each row changes the disk after a replay that
            // found the folder, then changes the folder again.
            struct Move {
                const char* what;
                std::function<std::string()> change;  // the folder's path afterwards
            };
            // The rows depend on their order, since each starts from the layout the row before
            // left. The parent of quiet goes from busy to renamed, to elsewhere/busy, back to
            // busy, and at last to busy2.
            const Move moves[] = {
                {"nothing moved", [&] { return root + "/busy/quiet"; }},
                {"its parent renamed",
                 [&] {
                     fs::rename(root + "/busy", root + "/renamed");
                     return root + "/renamed/quiet";
                 }},
                {"its parent moved into another folder",
                 [&] {
                     fs::create_directory(root + "/elsewhere");
                     fs::rename(root + "/renamed", root + "/elsewhere/busy");
                     return root + "/elsewhere/busy/quiet";
                 }},
                {"its parent moved back",
                 [&] {
                     fs::rename(root + "/elsewhere/busy", root + "/busy");
                     return root + "/busy/quiet";
                 }},
                {"it was removed and another folder made at its path, its parent renamed",
                 [&] {
                     // The new folder has the old one's path but is a different folder, so a path
                     // remembered for the old one must not be used for it.
                     fs::rename(root + "/busy/quiet", root + "/gone");
                     fs::remove_all(root + "/gone");
                     fs::create_directory(root + "/busy/quiet");
                     fs::rename(root + "/busy", root + "/busy2");
                     return root + "/busy2/quiet";
                 }},
            };
            std::string folder = root + "/busy/quiet";
            for (const auto& m : moves) {
                // This first replay makes the journal find the folder's path, so that the second
                // one, after the move, has an earlier answer that could be out of date.
                const std::uint64_t before = journal.currentEventID();
                std::ofstream(folder + "/seen") << "s";
                report.check(replayOf(journal, before, root).folders() == std::set<std::string>{folder},
                             std::string(m.what) + ": found before the change");
                fs::remove(folder + "/seen");
                folder = m.change();
                // Taken after the clean-up and the move, so neither counts as a change. The write
                // below is the only event, and only the folder itself may be named.
                const std::uint64_t after = journal.currentEventID();
                std::ofstream(folder + "/seen") << "s";
                const auto r = replayOf(journal, after, root);
                report.check(r.folders() == std::set<std::string>{folder},
                             std::string(m.what) + ": named at " + folder + ", not " + describe(r));
                // Removed before the next row takes its id, which keeps this change out of that
                // row's first replay.
                fs::remove(folder + "/seen");
            }
            return report.finish();
        },
        FanotifyChangeJournal::kMaxPendingBytes, OwnFileSystem::loopExt4);
}

// Runs with a budget of one byte, too small to note any folder. The journal must then report the
// whole root as needing a rescan instead of losing the changes silently.
TEST(FanotifyChangeJournal, PastItsMemoryTheFileSystemChangedEverywhere) {
    test::TempTree tree;
    onOwnFileSystem(
        tree,
        [&](test::ChildReport& report, FanotifyChangeJournal& journal) {
            const std::string root = tree.makeDir("fs/root");
            journal.watch(root);
            const std::uint64_t before = journal.currentEventID();
            for (const char* folder : {"a", "b", "c"}) tree.writeFile(std::string("fs/root/") + folder + "/f", "x");
            report.check(journal.pending().bytes <= 1, "nothing kept beyond the budget");
            auto r = replayOf(journal, before, root);
            report.check(r.events == std::vector<Event>{{root, ChangeJournal::kMustScanSubDirs},
                                                        {std::nullopt, ChangeJournal::kHistoryDone}},
                         "the whole root to read again, not " + describe(r));
            // An overflow belongs to the time before this id. A replay from here must not ask for
            // the rescan again.
            const std::uint64_t after = journal.currentEventID();
            r = replayOf(journal, after, root);
            report.check(r.events == std::vector<Event>{{std::nullopt, ChangeJournal::kHistoryDone}},
                         "nothing since, not " + describe(r));
            return report.finish();
        },
        1, OwnFileSystem::loopExt4);
}

}  // namespace
}  // namespace dravik
