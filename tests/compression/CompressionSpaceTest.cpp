// The space ledger: a working copy starts only while its disk keeps 1 GiB
// free beyond every claim still open on it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TempTree.h"
#include "compression/CompressionSpace.h"

namespace dravik {
namespace {

constexpr std::int64_t GiB = 1073741824;

CompressionSpace::FreeSpace answering(std::optional<std::int64_t> bytes) {
    return [bytes](const std::string&) { return bytes; };
}

TEST(CompressionSpace, ClaimsLeaveOneGiBBeyondWhatIsClaimed) {
    CompressionSpace space(answering(10 * GiB));
    EXPECT_FALSE(space.claim(9 * GiB, 1, "/a"));
    EXPECT_TRUE(space.claim(9 * GiB - 1, 1, "/a"));
    space.release(9 * GiB - 1, 1);
    EXPECT_EQ(space.claimed(1), 0);

    ASSERT_TRUE(space.claim(2 * GiB, 1, "/a"));
    EXPECT_FALSE(space.claim(7 * GiB, 1, "/a"));
    EXPECT_EQ(space.claimed(1), 2 * GiB) << "a refused claim reserves nothing";
    EXPECT_TRUE(space.claim(7 * GiB, 2, "/b")) << "claims are per device";
    space.release(GiB, 1);
    EXPECT_TRUE(space.claim(7 * GiB - 1, 1, "/a"));
}

TEST(CompressionSpace, UnknownFreeSpaceRefusesEveryClaim) {
    CompressionSpace space(answering(std::nullopt));
    EXPECT_FALSE(space.claim(0, 1, "/a"));
    EXPECT_FALSE(space.claim(1, 1, "/a"));
    // The real volume's space by default: a missing path has none.
    test::TempTree tree;
    CompressionSpace real;
    EXPECT_TRUE(real.claim(1, 1, tree.root()));
    EXPECT_FALSE(real.claim(1, 1, tree.path("missing/deeper")));
}

TEST(CompressionSpace, ClaimsFromEightThreadsNeverOvercommit) {
    // 100 claims of 1 GiB fit exactly beside the margin; 8 threads try 40
    // each, releasing none, so exactly 100 succeed.
    std::atomic<int> calls{0};
    CompressionSpace space([&](const std::string&) {
        ++calls;
        return std::optional<std::int64_t>(101 * GiB + 1);
    });
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i)
                if (space.claim(GiB, 7, "/volume")) ++granted;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(granted.load(), 100);
    EXPECT_EQ(space.claimed(7), 100 * GiB);
    EXPECT_EQ(calls.load(), 320);
}

}  // namespace
}  // namespace dravik
