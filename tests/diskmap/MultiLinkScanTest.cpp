#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ScanTestSupport.h"
#include "TempTree.h"
#include "diskmap/DiskScanPace.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// A generated tree of four branches whose files have extra hard links in
// random folders of any branch, with what the scan must find worked out
// from the tree itself: each file is charged floor(bytes / links) per
// entry, and a branch's externally shared bytes are the shares of its
// entries of files that also have entries elsewhere.
struct LinkedTree {
    struct Expected {
        std::int64_t total = 0;
        std::map<std::string, std::int64_t> branchSizes;
        std::map<std::string, std::int64_t> externallyShared;
    };

    test::TempTree tree;
    std::vector<std::string> folders;  // relative paths
    Expected expected;

    static constexpr int kBranches = 4;

    explicit LinkedTree(unsigned seed) {
        std::mt19937 random(seed);
        for (int b = 0; b < kBranches; ++b) {
            const std::string top = "B" + std::to_string(b);
            folders.push_back(top);
            for (int s = 0; s < 3; ++s) folders.push_back(top + "/s" + std::to_string(s));
        }
        for (const auto& folder : folders) tree.makeDir(folder);

        struct File {
            std::vector<std::string> entries;  // relative paths, the first the original
        };
        std::vector<File> files;
        for (int i = 0; i < 48; ++i) {
            File file;
            const std::string& folder = folders[random() % folders.size()];
            file.entries.push_back(folder + "/f" + std::to_string(i));
            tree.makeAllocatedFile(file.entries.front(), 4096 * static_cast<std::int64_t>(1 + random() % 5));
            const unsigned extra = random() % 4;  // 0: a plain file
            for (unsigned l = 0; l < extra; ++l) {
                const std::string link =
                    folders[random() % folders.size()] + "/f" + std::to_string(i) + "-link" + std::to_string(l);
                tree.hardLink(file.entries.front(), link);
                file.entries.push_back(link);
            }
            files.push_back(std::move(file));
        }

        for (const auto& file : files) {
            const auto status = statNoFollow(tree.path(file.entries.front())).value();
            const auto links = static_cast<std::int64_t>(file.entries.size());
            EXPECT_EQ(status.linkCount, static_cast<std::uint64_t>(links));
            const std::int64_t share = status.allocatedSize / links;
            std::map<std::string, std::int64_t> perBranch;
            for (const auto& entry : file.entries) ++perBranch[tree.path(entry.substr(0, 2))];
            for (const auto& [branchPath, seen] : perBranch) {
                expected.branchSizes[branchPath] += share * seen;
                if (seen < links) expected.externallyShared[branchPath] += share * seen;
            }
            expected.total += share * links;
        }
    }
};

NativeDiskUsageScanner::ScanResult scanAll(const std::string& root, int workers) {
    auto scanner = test::volumeScanner();
    const auto plan = scanner.makePlan(root, 4);
    EXPECT_EQ(plan.branches.size(), static_cast<std::size_t>(LinkedTree::kBranches));
    DiskScanCancellation cancellation;
    DiskScanPaceBinding binding(DiskScanPace{workers, DiskScanQualityOfService::userInitiated});
    return scanner.scan(plan, "Disk", {}, plan.branches, cancellation, nullptr);
}

TEST(MultiLinkScan, TotalsAndSharedBytesMatchTheLinksOfGeneratedTrees) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        LinkedTree linked(seed);
        for (int workers : {1, 8}) {
            SCOPED_TRACE(workers);
            const auto result = scanAll(linked.tree.root(), workers);
            EXPECT_TRUE(result.isComplete);
            EXPECT_EQ(result.root.size, linked.expected.total);
            for (int b = 0; b < LinkedTree::kBranches; ++b) {
                const std::string branchPath = linked.tree.path("B" + std::to_string(b));
                SCOPED_TRACE(branchPath);
                const auto& state = result.branchStates.at(branchPath);
                EXPECT_TRUE(state.attemptFinished);
                EXPECT_EQ(state.node.size, linked.expected.branchSizes[branchPath]);
                EXPECT_EQ(state.externallySharedBytes, linked.expected.externallyShared[branchPath]);
            }
        }
    }
}

// Links renamed from branch to branch while the scan reads them: the scan
// still finishes, its total is the sum of its branches, no branch shares
// more than it holds, and the total strays from the still tree's by no
// more than the shares of the links that moved (each read at most once
// more or once less).
TEST(MultiLinkScan, LinksMovingBetweenBranchesDuringTheScanAreCountedAtMostOnceMore) {
    LinkedTree linked(4);
    const int kMovers = 6;
    std::int64_t moverShares = 0;
    std::vector<std::string> movers;
    for (int i = 0; i < kMovers; ++i) {
        const std::string original = "B0/s0/mover" + std::to_string(i);
        linked.tree.makeAllocatedFile(original, 8192);
        linked.tree.hardLink(original, "B1/s1/mover" + std::to_string(i) + "-link");
        movers.push_back("mover" + std::to_string(i) + "-link");
        const auto status = statNoFollow(linked.tree.path(original)).value();
        moverShares += status.allocatedSize / 2;
    }
    const std::int64_t stillTotal = linked.expected.total + 2 * moverShares;

    std::atomic<bool> stop{false};
    std::jthread mover([&] {
        const std::string here = linked.tree.path("B1/s1/"), there = linked.tree.path("B3/s2/");
        bool away = false;
        while (!stop.load()) {
            for (const auto& name : movers) {
                const std::string from = (away ? there : here) + name, to = (away ? here : there) + name;
                ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from;
            }
            away = !away;
        }
    });
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const auto result = scanAll(linked.tree.root(), 8);
        EXPECT_TRUE(result.isFinished);
        std::int64_t branches = 0;
        for (const auto& [path, state] : result.branchStates) {
            branches += state.node.size;
            EXPECT_GE(state.externallySharedBytes, 0) << path;
            EXPECT_LE(state.externallySharedBytes, state.node.size) << path;
        }
        EXPECT_EQ(result.root.size, branches);
        EXPECT_LE(result.root.size, stillTotal + moverShares);
        EXPECT_GE(result.root.size, stillTotal - moverShares);
    }
    stop = true;
}

}  // namespace
}  // namespace dravik
