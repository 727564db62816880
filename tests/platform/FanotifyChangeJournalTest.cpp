#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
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

constexpr int kJournalRefused = 78;

struct Replay {
    bool started = false;
    std::vector<Event> events;

    std::set<std::string> folders() const {
        std::set<std::string> out;
        for (const auto& e : events)
            if (e.path) out.insert(*e.path);
        return out;
    }
    // The flags of the events without a path.
    std::vector<std::uint32_t> notices() const {
        std::vector<std::uint32_t> out;
        for (const auto& e : events)
            if (!e.path) out.push_back(e.flags);
        return out;
    }
};

std::string describe(const Replay& r) {
    std::string text;
    for (const auto& e : r.events) text += (e.path ? *e.path : std::string("-")) + ":" + std::to_string(e.flags) + " ";
    return text;
}

// Takes every event until the end of the history.
Replay replayOf(const ChangeJournal& journal, std::uint64_t since, const std::string& root) {
    Replay r;
    std::mutex mutex;
    r.started = journal.replay(since, root, 10, [&](const std::optional<std::string>& path, std::uint32_t flags) {
        std::lock_guard guard(mutex);
        r.events.push_back({path, flags});
        return (flags & ChangeJournal::kHistoryDone) == 0;
    });
    return r;
}

// Runs `body` in a child on a tmpfs of its own at tree/fs, where nothing but
// the test changes anything, with a journal it started; skips when the
// namespace or the journal is refused.
void onOwnFileSystem(const test::TempTree& tree,
                     const std::function<int(test::ChildReport&, FanotifyChangeJournal&)>& body,
                     std::size_t maxFolders = FanotifyChangeJournal::kMaxFolders) {
    tree.makeDir("fs");
    test::ChildReport report(tree.path("report"));
    const int code = test::runOnOwnTmpfs(tree.path("fs"), [&] {
        auto journal = FanotifyChangeJournal::start(maxFolders);
        if (!journal) return kJournalRefused;
        return body(report, *journal);
    });
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "no mount namespace";
    if (code == kJournalRefused) GTEST_SKIP() << "fanotify refused (needs CAP_SYS_ADMIN)";
    report.addFailures();
    EXPECT_EQ(code, 0);
}

TEST(FanotifyChangeJournal, ReplaysTheFoldersChangedSinceAnIdThenEnds) {
    test::TempTree tree;
    onOwnFileSystem(tree, [&](test::ChildReport& report, FanotifyChangeJournal& journal) {
        const std::string root = tree.makeDir("fs/root");
        tree.makeDir("fs/root/a/sub");
        tree.makeDir("fs/root/c");
        tree.writeFile("fs/root/a/moved", "m");
        tree.writeFile("fs/root/b/old", "o");
        const std::string link = tree.symlink(root, "fs/link");
        const std::uint64_t beforeWatching = journal.currentEventID();
        journal.watch(root);
        const std::uint64_t first = journal.currentEventID();
        report.check(first > beforeWatching, "watching takes an id of its own");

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
        r = replayOf(journal, first, link);
        report.check(r.folders() == std::set<std::string>{link + "/a", link + "/b"}, "paths below a linked root");
        r = replayOf(journal, second, root);
        report.check(r.started && r.events == done, "nothing since the second id");

        // Ids this journal cannot answer for.
        auto later = FanotifyChangeJournal::start();
        later->watch(root);
        const std::string other = tree.makeDir("fs/other");
        const std::string denied = tree.makeDir("fs/denied");
        {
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
        for (const auto& c : refused)
            report.check(!c.journal.replay(c.since, c.root, 10, [](auto&, auto) { return true; }), c.why);

        // The root replaced by another folder.
        fs::rename(root, tree.path("fs/root.old"));
        tree.makeDir("fs/root/a");
        r = replayOf(journal, second, root);
        report.check(r.started && r.notices() == std::vector<std::uint32_t>{ChangeJournal::kRootChanged,
                                                                              ChangeJournal::kHistoryDone},
                     "a replaced root is reported, not " + describe(r));
        const std::uint64_t third = journal.currentEventID();
        report.check(replayOf(journal, third, root).events == done, "the new root has a history from then on");
        return report.finish();
    });
}

TEST(FanotifyChangeJournal, AReplayStopsWhenTheSinkHasEnoughOrTimeRunsOut) {
    test::TempTree tree;
    onOwnFileSystem(tree, [&](test::ChildReport& report, FanotifyChangeJournal& journal) {
        const std::string root = tree.makeDir("fs/root");
        journal.watch(root);
        const std::uint64_t since = journal.currentEventID();
        for (int i = 0; i < 6; ++i) tree.writeFile("fs/root/f" + std::to_string(i) + "/x", "x");

        int taken = 0;
        report.check(journal.replay(since, root, 10, [&](auto&, auto) { return ++taken < 2; }) && taken == 2,
                     "no event after the sink answered false");

        // Each event outlasts the whole time-out: the sleep is the time
        // that must pass, not a wait for another thread.
        std::vector<std::uint32_t> flags;
        std::atomic<bool> sinkRunning{false};
        journal.replay(since, root, 0.1, [&](auto&, std::uint32_t f) {
            sinkRunning = true;
            flags.push_back(f);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sinkRunning = false;
            return true;
        });
        report.check(!sinkRunning, "returned only after the running sink");
        report.check(!flags.empty() && flags.size() <= 2, "the time-out cut the replay short");
        report.check(flags.back() != ChangeJournal::kHistoryDone, "no end after the time-out");
        return report.finish();
    });
}

TEST(FanotifyChangeJournal, FoldersLetGoMakeOlderReplaysReportDroppedEvents) {
    test::TempTree tree;
    onOwnFileSystem(
        tree,
        [&](test::ChildReport& report, FanotifyChangeJournal& journal) {
            const std::string root = tree.makeDir("fs/root");
            journal.watch(root);
            const std::uint64_t before = journal.currentEventID();
            // Six folders changed, one of them again and again: it takes one place.
            for (const char* folder : {"a", "b", "c", "d", "e", "f"}) {
                tree.writeFile(std::string("fs/root/") + folder + "/f", "x");
                tree.writeFile("fs/root/busy", folder);
            }
            const std::uint64_t after = journal.currentEventID();
            tree.writeFile("fs/root/a/g", "y");

            auto r = replayOf(journal, before, root);
            report.check(r.folders().empty() &&
                             r.notices() == std::vector<std::uint32_t>{ChangeJournal::kKernelDropped,
                                                                       ChangeJournal::kHistoryDone},
                         "across events let go: dropped, then the end");
            r = replayOf(journal, after, root);
            report.check(r.folders() == std::set<std::string>{root + "/a"} && r.notices().size() == 1,
                         "the folders kept are still replayed");
            const std::uint64_t last = journal.currentEventID();
            for (const char* folder : {"a", "b", "a", "b", "a"}) tree.writeFile(std::string("fs/root/") + folder + "/h", "z");
            r = replayOf(journal, last, root);
            report.check(r.folders() == std::set<std::string>{root + "/a", root + "/b"} && r.notices().size() == 1,
                         "folders changed over and over stay within the bound");
            return report.finish();
        },
        4);
}

}  // namespace
}  // namespace dravik
